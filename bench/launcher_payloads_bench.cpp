// The launcher's payload decoders on the largest inputs they accept and on hostile serialized
// streams that spend the object reader's whole unit budget or its object limit: the work is
// bounded by those limits, whatever the bytes.

#include <benchmark/benchmark.h>

#include <string>

#include "core/launcher/payloads/launcher_payloads.h"
#include "tests/core/launcher/nrbf_stream_builder.h"

namespace qm {
namespace {

void BM_DecodeLargestText(benchmark::State& state) {
    const std::string bytes(kLauncherPayloadMaxBytes, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_drag_payload_text(bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeLargestText)->Unit(benchmark::kMillisecond);

// An action item, then a primitive array of Int64 values that stops just short of the budget.
void BM_ReadBudgetOfPrimitives(benchmark::State& state) {
    test::NrbfBytes s;
    s.marker().header(1).library(2);
    s.class_record(5, 1, kLauncherActionItemClass, test::string_members({"Id"}), 2);
    s.object_string(3, "act-1");
    constexpr std::int32_t kValues = 131000;
    s.byte(15).i32(4).i32(kValues).byte(9);
    s.zeros(static_cast<std::size_t>(kValues) * 8).end();
    const std::string bytes = s.bytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_action_drag_object(bytes));
    }
}
BENCHMARK(BM_ReadBudgetOfPrimitives)->Unit(benchmark::kMillisecond);

// An action item and as many string objects as the reader keeps.
void BM_ReadObjectLimit(benchmark::State& state) {
    test::NrbfBytes s;
    s.marker().header(1).library(2);
    s.class_record(5, 1, kLauncherActionItemClass, test::string_members({"Id"}), 2);
    s.object_string(3, "act-1");
    for (std::int32_t id = 100; id < 100 + 32766; ++id) {
        s.object_string(id, "some string value");
    }
    const std::string bytes = s.end().bytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_action_drag_object(bytes));
    }
}
BENCHMARK(BM_ReadObjectLimit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
