#include "framework/variator.h"

int main(int argc, char **argv) {
    return variator_main(argc, argv);
}
