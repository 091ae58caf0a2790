# `make package`: a .deb that installs under /usr and that dpkg -r removes whole.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME variator)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "two-process evolutionary multi-objective optimisation on bit strings")
set(CPACK_PACKAGE_CONTACT "variator maintainers <maintainers@users.noreply.c-seed-1392a35e.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_STRIP_FILES ON)
# The campaign tools run these when they are there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-scipy, python3-matplotlib, parallel, slurm-wlm")

# dpkg-shlibdeps (dpkg-dev) names the exact library versions; without it the
# package depends on the libraries any C++ program needs.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
