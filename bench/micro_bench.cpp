// In-process micro-benchmarks of the client's hot paths: the terminal key decoder, the two
// listing parsers, the entry comparator with the panel sort, and one redraw of the transfer
// status screen. Run by scripts/bench.sh
// (which prints their medians in its table); any Google Benchmark flag works here too.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/listing_date.h"
#include "client/listing_parse.h"
#include "client/localfiles.h"
#include "client/panels.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "platform/keydecode.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "toolkit/screen.h"

namespace {

// Keys as xterm and tmux send them: letters, arrows, function keys, modified keys, Alt.
const char key_bytes[] = "abc\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5C\x1b[1;2D\x1bz\r\x7f"
                         "\x1b[5~\x1b[6~\x1b[H\x1b[F\x1b[27;5;9~\x1b[9;5u\tq";

void BM_KeyDecoder(benchmark::State& state) {
    std::string input;
    while (input.size() < 4096) input += key_bytes;
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    platform::KeyDecoder decoder;
    platform::KeyStroke stroke{};
    int64_t keys = 0;
    for (auto _ : state) {
        decoder.feed(bytes, input.size(), 0);
        while (decoder.next(&stroke)) ++keys;
        benchmark::DoNotOptimize(stroke);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
    state.counters["keys"] =
        benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyDecoder);

std::string unix_listing(int files) {
    std::string text = "total 4242\r\n"
                       "drwxr-xr-x   9 ftp      ftp          4096 Mar 14 09:05 .\r\n"
                       "drwxr-xr-x   3 ftp      ftp          4096 Jan  2  2019 ..\r\n";
    char line[160];
    for (int i = 0; i < files; ++i) {
        std::snprintf(line, sizeof line,
                      "-rw-r--r--   1 ftp      ftp    %10d %s %2d %s file%06d.%s\r\n",
                      (i * 7919) % 100000000, i % 2 ? "Mar" : "Nov", 1 + i % 28,
                      i % 3 ? "12:34" : " 2019", (i * 37) % files, i % 4 ? "dat" : "txt");
        text += line;
    }
    return text;
}

std::string ibm_listing(int files) {
    std::string text;
    char line[120];
    for (int i = 0; i < files; ++i) {
        std::snprintf(line, sizeof line,
                      "%18d           %s   %02d-%02d-%02d   %02d:%02d  FILE%06d.DAT\r\n",
                      (i * 7919) % 100000000, i % 50 ? "   " : "DIR", 1 + i % 12, 1 + i % 28,
                      90 + i % 10, i % 24, i % 60, (i * 37) % files);
        text += line;
    }
    return text;
}

void use_memory_console() {
    static bool ready = false;
    if (ready) return;
    platform::use_memory_console(25, 80);
    screen_size_from_console();
    listing_use_date(2026, 3);
    ready = true;
}

// Parses the listing again and again into one entry array; the copy it parses from (the
// parser writes NULs into its text) is made outside the timing.
void parse(benchmark::State& state, const std::string& text, listing_style style) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<char> work = buffer;
    std::vector<file_entry> entries(listing_line_count(buffer.data()) + 1);
    const year_month today{2026, 3};
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), buffer.data(), buffer.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(parse_listing(work.data(), style, "/pub", today, entries.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseUnixListing(benchmark::State& state) {
    parse(state, unix_listing(static_cast<int>(state.range(0))), listing_style::unix_long);
}
BENCHMARK(BM_ParseUnixListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ParseIbmListing(benchmark::State& state) {
    parse(state, ibm_listing(static_cast<int>(state.range(0))), listing_style::ibm_os2);
}
BENCHMARK(BM_ParseIbmListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The comparator alone, over neighbouring entries of a parsed listing, by each sort key.
void BM_CompareDirEntries(benchmark::State& state, int mode) {
    use_memory_console();
    std::string text = unix_listing(10000);
    ParseUnixListing(text.data(), -1, "/pub");
    const remote_dir* dir = current_remote();
    int sum = 0;
    for (auto _ : state) {
        for (int32_t i = 1; i < dir->count; ++i)
            sum += compare_dir_entries(dir->entries[i - 1], dir->entries[i], mode, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (dir->count - 1));
}
BENCHMARK_CAPTURE(BM_CompareDirEntries, name, sort_by_name)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompareDirEntries, extension, sort_by_extension)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompareDirEntries, size, sort_by_size)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompareDirEntries, time, sort_by_time)->Unit(benchmark::kMicrosecond);

// The remote panel's sort of 10,000 entries from reading order, by each sort key.
void BM_SortRemote(benchmark::State& state, int mode) {
    use_memory_console();
    std::string text = unix_listing(10000);
    ParseUnixListing(text.data(), -1, "/pub");
    remote_dir* dir = current_remote();
    const std::vector<file_entry> unsorted(dir->entries, dir->entries + dir->count);
    remote_sort_mode = mode;
    remote_sort_direction = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dir->entries, unsorted.data(), unsorted.size() * sizeof(file_entry));
        state.ResumeTiming();
        sort_remote_filelist();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * dir->count);
}
BENCHMARK_CAPTURE(BM_SortRemote, name, sort_by_name)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortRemote, extension, sort_by_extension)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortRemote, size, sort_by_size)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortRemote, time, sort_by_time)->Unit(benchmark::kMicrosecond);

// One redraw of the transfer status screen with every value changed since the last: what
// the watcher costs the user-interface side twice a second while a file moves.
void BM_StatusScreenRedraw(benchmark::State& state) {
    use_memory_console();
    static const char name[] = "a-file-with-a-long-name-of-sixty-or-more-characters-in-it.iso";
    transfer_stats.current_name = name;
    transfer_stats.files_total = 3;
    transfer_stats.files_done = 1;
    transfer_stats.current_size = 5LL << 30;
    transfer_stats.bytes_total = 6LL << 30;
    transfer_stats.bytes_done = 1LL << 30;
    transfer_stats.start_ms = platform::ms_count() - 65000;
    TransferStartMs = platform::ms_count() - 5000;
    init_transfer_stats();
    int64_t moved = 0;
    for (auto _ : state) {
        moved += 123457;
        BytesTransferred = moved;
        transfer_stats.last_update_ms = 0;
        show_transfer_stats();
    }
}
BENCHMARK(BM_StatusScreenRedraw)->Unit(benchmark::kMicrosecond);

// One redraw of the remote panel's list and status line at 200x60 over 1,000 parsed entries
// with sizes past the separators' room: names in ASCII, or in UTF-8 (shown through the code
// page) with every size rounded to a unit.
void BM_RemotePanelRedraw(benchmark::State& state, bool utf8) {
    use_memory_console();
    platform::use_memory_console(60, 200);
    screen_size_from_console();
    std::string text = "total 1\r\n";
    char line[200];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(line, sizeof line,
                      "-rw-r--r--   1 ftp ftp %13lld Mar  3  2025 %s%04d.iso\r\n",
                      utf8 ? 107374182400LL + i : 5368709120LL + i,
                      utf8 ? "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB-caf\xC3\xA9-" : "file-cafe-", i);
        text += line;
    }
    ParseUnixListing(text.data(), -1, "/pub");
    Connected = 1;
    dir_mode = 1;
    for (auto _ : state) {
        draw_remote_panel();
        draw_remote_status();
        benchmark::ClobberMemory();
    }
    Connected = 0;
    platform::use_memory_console(25, 80);
    screen_size_from_console();
}
BENCHMARK_CAPTURE(BM_RemotePanelRedraw, ascii, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RemotePanelRedraw, utf8, true)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
