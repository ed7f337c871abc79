// Fits in threads: the recorded corpus's sets fitted on eight threads at
// once, each with its own engine and in an order of its own, give the ".mod"
// and ".mdl" that imputil model recorded, byte for byte. Built also alone
// under ThreadSanitizer (KV_TSAN, `make sanitize`), which tells any state the
// engines still share.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imputil/core/run.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "platform/headless.h"
#include "tests/support/files.h"

namespace {

struct SET {
    std::string case_text;
    std::unique_ptr<SET_POINTS> points = std::make_unique<SET_POINTS>();
    std::unique_ptr<FIT_RESULT> fit = std::make_unique<FIT_RESULT>();
    int stopped = -1;  // fit_set's answer: -1 not fitted yet
};

std::string golden(const std::string& name) { return std::string(KV_SOURCE_DIR) + "/tests/model/golden/" + name; }

// The fittable sets of a recorded file, read as imputil model reads them.
std::vector<SET> read_sets(const std::string& name) {
    std::vector<SET> sets;
    headless_reset();
    BatchRun batch;
    if (!file_header_data) file_header_data = new MODEL_RECORD[NUM_DATA_SETS];
    snprintf(file_name, sizeof file_name, "%s", golden(name + ".DAT").c_str());
    fptr = open_measurement_file(file_name);
    if (!fptr) return sets;
    new_file = 1;
    fetch_file_headers();
    count_index_entries();
    for (int set = 0; set < number_entries; set++) {
        if (unfit_reason(set)) continue;
        SET s;
        s.case_text = file_header_data[set].case_text;
        load_data_set(file_header_data[set], *s.points);
        sets.push_back(std::move(s));
    }
    fclose(fptr);
    fptr = nullptr;
    return sets;
}

// Text with "\n" line ends as the result files hold it.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

constexpr int THREADS = 8;

TEST(EngineThreads, TheCorpusFittedOnEightThreadsGivesTheRecordedFiles) {
    const char* names[] = {"CLEAN", "NOISY", "LOWEND", "LARGE"};
    std::vector<std::vector<SET>> files;
    for (const char* name : names) {
        files.push_back(read_sets(name));
        ASSERT_FALSE(files.back().empty()) << name;
    }
    // Every set of every file, dealt out so that each thread fits its share
    // in an order unlike the file's: thread t takes the sets t, t + 8, ...
    // from the end.
    std::vector<SET*> all;
    for (auto& sets : files)
        for (SET& s : sets) all.push_back(&s);
    ASSERT_GE(all.size(), size_t(THREADS) * 4);
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            auto engine = std::make_unique<FIT_ENGINE>();
            // All start together, so that the fits do overlap.
            started++;
            while (started.load() < THREADS) std::this_thread::yield();
            for (int i = int(all.size()) - 1 - t; i >= 0; i -= THREADS) {
                SET& s = *all[size_t(i)];
                const SET_POINTS& p = *s.points;
                s.stopped = fit_set(*engine, p.n, p.freq, p.impedance, p.phase, *s.fit);
            }
        });
    for (std::thread& t : threads) t.join();

    for (size_t f = 0; f < files.size(); f++) {
        SCOPED_TRACE(names[f]);
        std::string mod, mdl;
        for (const SET& s : files[f]) {
            ASSERT_EQ(s.stopped, 0) << s.case_text;
            FIT_TEXT text;
            format_fit_data(*s.fit, s.case_text.c_str(), text);
            mod += crlf(text.summary);
            mdl += crlf(text.report);
        }
        EXPECT_EQ(mod, slurp(golden(std::string(names[f]) + ".mod")));
        EXPECT_EQ(mdl, slurp(golden(std::string(names[f]) + ".mdl")));
    }
}

}  // namespace
