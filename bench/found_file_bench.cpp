// The record of a found file: what building it costs, and what handing it to
// a host that only counts costs on top, through the delivery lock and the
// callback's by-value argument. One thread, so the figures are the work
// itself, without contention.
#include <benchmark/benchmark.h>
#include <ferrow/ferrow.h>

#include <string>

#include "platform/listing.h"
#include "run/found_file.h"
#include "shared/delivery.h"
#include "shared/search_state.h"

namespace {

// A directory prefix and a name of the lengths a system tree typically has.
const std::string kPrefix = "/var/tmp/ferrow-bench/copies/copy3/share/doc/";
const std::string kName = "changelog.Debian.gz";

ferrow::platform::ListingEntry typicalEntry() {
    ferrow::platform::ListingEntry entry;
    entry.name = kName.c_str();
    entry.nameLength = kName.size();
    entry.size = 4711;
    entry.lastWriteTime = ferrow::platform::FileTime{1'704'067'212, 345'678'900};
    entry.creationTime = ferrow::platform::FileTime{1'704'067'298, 765'432'100};
    return entry;
}

unsigned long long delivered = 0;

void countFile(FoundFile) { ++delivered; }

void countingHost() {
    SearchConfig config;
    config.foundFileCallback = &countFile;
    FileSearch_Init(config);
}

void BM_MakeFoundFile(benchmark::State& state) {
    const ferrow::platform::ListingEntry entry = typicalEntry();
    for (auto _ : state) benchmark::DoNotOptimize(ferrow::makeFoundFile(kPrefix, entry));
}
BENCHMARK(BM_MakeFoundFile);

// The worker's own road: the record goes through its queue, which a lone
// worker always finds free.
void BM_MakeAndOfferFoundFile(benchmark::State& state) {
    countingHost();
    const ferrow::platform::ListingEntry entry = typicalEntry();
    ferrow::SearchState& search = ferrow::searchState();
    ferrow::PendingDeliveries pending;
    for (auto _ : state) {
        pending.push_back(ferrow::PendingDelivery{ferrow::makeFoundFile(kPrefix, entry), EntryInfo{}, {}, {}});
        ferrow::offerPending(search, pending, ferrow::Offer::entryQueued);
    }
    ferrow::deliverPending(search, pending);
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_MakeAndOfferFoundFile);

}  // namespace
