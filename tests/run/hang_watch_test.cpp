// The hang watch with a made-up clock and a scripted run: no process, no
// file, no waiting.
#include "run/hang_watch.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

using optrun::hang_probe;
using optrun::hang_watch;
using clock_type = hang_watch::clock;
using std::chrono::milliseconds;

// A run as the watch sees it, changed by the test between looks.
struct scripted_run : hang_probe {
    int state_now = 1;
    int last_readable = 1;
    std::map<std::string, long long> ticks = {{"selector", 0}, {"variator", 0}};
    // The log's last message and when it was written.
    std::optional<std::pair<clock_type::time_point, std::string>> log;
    bool moved = false;
    std::optional<std::string> state_file_text = "";
    std::vector<std::string> cpu_asked;

    int state() override { return state_now; }
    int last_readable_state() override { return last_readable; }
    std::optional<std::string> state_text() override { return state_file_text; }
    long long cpu_ticks(const std::string &program) override {
        cpu_asked.push_back(program);
        return ticks[program];
    }
    std::optional<log_entry> last_log() override {
        if (!log)
            return std::nullopt;
        return log_entry{log->first, log->second};
    }
    bool moved_unseen() override { return std::exchange(moved, false); }
    bool whole_variator_writes = false;
    bool variator_writes_seen_whole() override { return whole_variator_writes; }
};

const clock_type::time_point t0 = clock_type::time_point() + std::chrono::hours(1);
clock_type::time_point at(long ms) {
    return t0 + milliseconds(ms);
}

// Looks at every next_look() until `until`, as the session's loop does.
optrun::hang_verdict look_until(hang_watch &watch, scripted_run &run, long until_ms) {
    optrun::hang_verdict last;
    for (auto when = watch.next_look(); when <= at(until_ms); when = watch.next_look()) {
        last = watch.look(when, run);
        if (last.failure || !last.busy.empty())
            return last;
    }
    return last;
}

TEST(hang_watch, a_quiet_program_that_uses_no_cpu_is_hung_once_the_timeout_passed) {
    struct case_ {
        int state;
        const char *program;
    };
    for (const case_ &c :
         {case_{1, "selector"}, case_{3, "selector"}, case_{2, "variator"}, case_{0, "variator"}}) {
        hang_watch watch(4.0, t0);
        scripted_run run;
        run.state_now = c.state;
        EXPECT_EQ(watch.next_look(), at(2000));
        EXPECT_FALSE(watch.look(at(1999), run).failure);
        EXPECT_FALSE(watch.look(at(2000), run).failure) << "half-way marks the CPU time";
        EXPECT_EQ(watch.next_look(), at(4000));
        EXPECT_FALSE(watch.look(at(3999), run).failure);
        auto verdict = watch.look(at(4000), run);
        ASSERT_TRUE(verdict.failure) << c.state;
        EXPECT_EQ(verdict.failure->program, c.program);
        EXPECT_EQ(verdict.failure->what, "stopped answering: nothing happened for 4 s in state " +
                                             std::to_string(c.state) +
                                             ", and it used no CPU time (stuck, not computing)");
        EXPECT_EQ(run.cpu_asked, (std::vector<std::string>{c.program, c.program}));
    }
}

TEST(hang_watch, activity_starts_the_quiet_spell_again) {
    hang_watch watch(4.0, t0);
    scripted_run run;
    watch.look(at(2000), run);
    watch.note_activity(at(3000));
    EXPECT_EQ(watch.next_look(), at(5000));
    EXPECT_FALSE(watch.look(at(4500), run).failure);
    EXPECT_FALSE(look_until(watch, run, 6999).failure);
    EXPECT_TRUE(look_until(watch, run, 7000).failure);
    // A sign of life found by looking (no folder events) counts the same.
    hang_watch unwatched(4.0, t0);
    run.moved = true;
    EXPECT_FALSE(unwatched.look(at(2000), run).failure);
    EXPECT_EQ(unwatched.next_look(), at(4000));
}

TEST(hang_watch, a_program_whose_cpu_time_grows_is_busy_and_said_so_once) {
    hang_watch watch(4.0, t0);
    scripted_run run;
    run.state_now = 2;
    watch.look(at(2000), run);
    run.ticks["variator"] = 300;
    auto first = watch.look(at(4000), run);
    EXPECT_FALSE(first.failure);
    EXPECT_EQ(first.busy, "variator");
    // Still computing: the spell starts again, without a second word.
    watch.look(at(6000), run);
    run.ticks["variator"] = 600;
    auto second = watch.look(at(8000), run);
    EXPECT_FALSE(second.failure);
    EXPECT_EQ(second.busy, "");
    // Then it stops using CPU time: hung a whole timeout later.
    EXPECT_FALSE(watch.look(at(10000), run).failure);
    EXPECT_TRUE(watch.look(at(12000), run).failure);
}

TEST(hang_watch, an_error_logged_since_the_last_exchange_names_its_cause) {
    struct case_ {
        const char *message;
        const char *program;
        const char *what;
    };
    for (const case_ &c :
         {case_{"couldn't find END tag in sel file", "selector",
                "the selector's sel file was refused: couldn't find END tag in sel file"},
          case_{"size<=0 in arc file!", "selector",
                "the selector's arc file was refused: size<=0 in arc file!"},
          case_{"variator out of memory", "variator",
                "stuck, its error log says: variator out of memory"}}) {
        hang_watch watch(4.0, t0);
        scripted_run run;
        run.state_now = 2;
        // The variator retries at once, so its CPU time grows too.
        run.ticks["variator"] = 1;
        watch.look(at(2000), run);
        run.ticks["variator"] = 500;
        run.log.emplace(at(2500), c.message);
        auto verdict = watch.look(at(4000), run);
        ASSERT_TRUE(verdict.failure) << c.message;
        EXPECT_EQ(verdict.failure->program, c.program);
        EXPECT_EQ(verdict.failure->what, c.what);
    }
    // A message older than the last exchange is history.
    hang_watch watch(4.0, t0);
    scripted_run run;
    run.log.emplace(at(500), "couldn't find END tag in sel file");
    watch.note_activity(at(1000));
    watch.look(at(3000), run);
    EXPECT_EQ(watch.look(at(5000), run).failure->what.rfind("stopped answering", 0), 0u);
}

// The other program polls a state nobody will change, and polling costs a
// little CPU time: no excuse. The state's writer is named.
TEST(hang_watch, in_a_state_nobody_acts_on_cpu_time_is_no_excuse) {
    struct case_ {
        int state;
        int last_readable;
        std::optional<std::string> text;
        const char *program;
        const char *what;
        // optrun is the variator (the direct engine with an outside selector).
        bool variator_writes_seen_whole = false;
    };
    // What the file held is said, and no state before the first readable one.
    for (const case_ &c :
         {case_{9, 9, "9", "selector",
                "stopped answering: nothing happened for 4 s in state 9, and it used no CPU time "
                "(stuck, not computing)"},
          case_{6, 6, "6", "selector",
                "left state 6, which neither program acts on, and nothing happened for 4 s"},
          case_{-1, 3, "", "selector",
                "left the state file empty (after state 3), and nothing happened for 4 s"},
          case_{-1, 2, "x\n\x01", "variator",
                "left the state file holding \"x??\", which is no state (after state 2), and "
                "nothing happened for 4 s"},
          case_{-1, -1, std::nullopt, "variator",
                "left no state file (it is missing or no regular file), and nothing happened for "
                "4 s"},
          // The selector overwrote the variator's state before it was read.
          case_{-1, 0, "garbage\n", "selector",
                "left the state file holding \"garbage?\", which is no state (after state 0), and "
                "nothing happened for 4 s",
                true},
          case_{-1, 2, "", "selector",
                "left the state file empty (after state 2), and nothing happened for 4 s", true}}) {
        hang_watch watch(4.0, t0);
        scripted_run run;
        run.state_now = c.state;
        run.last_readable = c.last_readable;
        run.state_file_text = c.text;
        run.whole_variator_writes = c.variator_writes_seen_whole;
        watch.look(at(2000), run);
        run.ticks["variator"] = 50;
        auto verdict = watch.look(at(4000), run);
        ASSERT_TRUE(verdict.failure) << c.state;
        EXPECT_EQ(verdict.busy, "") << c.state;
        EXPECT_EQ(verdict.failure->program, c.program) << c.state;
        EXPECT_EQ(verdict.failure->what, c.what) << c.state;
    }
}

// The state file read as nothing, then, quoted a moment later, holding a
// state: it was rewritten in place between the two readings. It is judged
// by what it holds now, never quoted as "9", which is no state.
TEST(hang_watch, a_state_file_rewritten_between_two_readings_is_judged_by_what_it_holds) {
    hang_watch watch(4.0, t0);
    scripted_run run;
    run.state_now = -1;
    run.last_readable = 9;
    run.state_file_text = "9";
    watch.look(at(2000), run);
    EXPECT_FALSE(watch.look(at(4000), run).failure);
    run.state_now = 9;
    auto verdict = look_until(watch, run, 10000);
    ASSERT_TRUE(verdict.failure);
    EXPECT_EQ(verdict.failure->what, "stopped answering: nothing happened for 4 s in state 9, "
                                     "and it used no CPU time (stuck, not computing)");
}

// Garbage written for ever: every write is activity, the variator refuses
// each answer and logs it, and no generation comes.
TEST(hang_watch, answers_refused_for_the_timeout_are_a_failed_selector) {
    struct case_ {
        const char *message;
        const char *what;
    };
    for (const case_ &c :
         {case_{"couldn't find END tag",
                "gave answers the variator refused again and again for 4 s, without a new "
                "generation; the variator's last word: couldn't find END tag"},
          case_{"size<=0 in arc file!",
                "the selector's arc file was refused: size<=0 in arc file!"}}) {
        hang_watch watch(4.0, t0);
        scripted_run run;
        run.state_now = 2;
        watch.note_generation(1, at(0));
        std::optional<optrun::hang_verdict> failed_at;
        long when = 50;
        for (; when <= 8000 && !failed_at; when += 50) {
            watch.note_activity(at(when));
            // A repeated refusal is logged once.
            if (!run.log)
                run.log.emplace(at(when), c.message);
            auto verdict = watch.look(at(when), run);
            if (verdict.failure)
                failed_at = verdict;
        }
        ASSERT_TRUE(failed_at) << c.message;
        // A timeout after the first refusal.
        EXPECT_EQ(when - 50, 4050) << c.message;
        EXPECT_EQ(failed_at->failure->program, "selector");
        EXPECT_EQ(failed_at->failure->what, c.what);
    }
    // A new generation now and then: the refusals were retried successfully.
    hang_watch watch(4.0, t0);
    scripted_run run;
    for (long when = 0; when <= 12000; when += 50) {
        watch.note_activity(at(when));
        watch.note_generation(1 + static_cast<int>(when / 3000), at(when));
        if (when % 3000 == 50)
            run.log.emplace(at(when), "couldn't find END tag");
        EXPECT_FALSE(watch.look(at(when), run).failure) << when;
    }
    // A refused answer put right soon after, then a slow generation: not refused.
    hang_watch slow(4.0, t0);
    run.log.emplace(at(100), "couldn't find END tag");
    slow.note_generation(1, at(0));
    slow.note_activity(at(1500));
    run.state_now = 2;
    run.ticks["variator"] = 0;
    slow.look(at(5000), run);
    run.ticks["variator"] = 100;
    EXPECT_FALSE(slow.look(at(7000), run).failure);
}

TEST(hang_watch, an_infinite_timeout_never_looks) {
    hang_watch watch(std::numeric_limits<double>::infinity(), t0);
    EXPECT_EQ(watch.next_look(), clock_type::time_point::max());
    scripted_run run;
    EXPECT_FALSE(watch.look(at(1000000000), run).failure);
}

} // namespace
