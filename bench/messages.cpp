// Message bodies of Actor_CreateUnits with 100 units, encoded and decoded the way a session does
// it (opcode of the message from the opcode table, encoding into the reused send buffer; type of
// the opcode from the table, a new message created from that type, decoding), against
// libprotobuf's own SerializeToString / ParseFromArray of the same message. On a shared machine,
// run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true so that load
// changes hit both sides alike.

#include "core/DLLType.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "net/message/NetMessageTypes.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"
#include "net/message/ProtobufPacker.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

namespace {

using namespace OrvModel;

Actor_CreateUnits Units() {
  Actor_CreateUnits message;
  message.set_rpcid(0);
  message.set_actorid(281474976710656 + 12345);
  for (int i = 0; i < 100; ++i) {
    UnitInfo* unit = message.add_units();
    unit->set_unitid(281474976710656LL * 3 + i * 7919);
    unit->set_x(i * 1000 - 50000);  // negative coordinates take ten bytes
    unit->set_z(50000 - i * 333);
  }
  return message;
}

OpcodeTypeComponent* Table() {
  static OpcodeTypeComponent* table = [] {
    Game::EventSystem()->Add(DLLType::Model, NetMessageTypes());
    return Game::Scene()->AddComponent<OpcodeTypeComponent>();
  }();
  return table;
}

void OrvEncodeDecode(benchmark::State& state) {
  OpcodeTypeComponent* table = Table();
  ProtobufPacker packer;
  Actor_CreateUnits message = Units();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    const uint16_t opcode = table->GetOpcode(message);
    packer.SerializeTo(message, buffer);
    MessagePtr decoded = packer.DeserializeFrom(table->GetType(opcode), std::span<const uint8_t>(buffer));
    benchmark::DoNotOptimize(decoded.get());
  }
  state.counters["items"] = 1;
}
BENCHMARK(OrvEncodeDecode);

void BaselineEncodeDecode(benchmark::State& state) {
  Actor_CreateUnits message = Units();
  std::string buffer;
  for (auto _ : state) {
    message.SerializeToString(&buffer);
    Actor_CreateUnits decoded;
    decoded.ParseFromArray(buffer.data(), static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(&decoded);
  }
  state.counters["items"] = 1;
}
BENCHMARK(BaselineEncodeDecode);

void OrvEncode(benchmark::State& state) {
  OpcodeTypeComponent* table = Table();
  ProtobufPacker packer;
  Actor_CreateUnits message = Units();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table->GetOpcode(message));
    packer.SerializeTo(message, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["items"] = 1;
}
BENCHMARK(OrvEncode);

void BaselineEncode(benchmark::State& state) {
  Actor_CreateUnits message = Units();
  std::string buffer;
  for (auto _ : state) {
    message.SerializeToString(&buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["items"] = 1;
}
BENCHMARK(BaselineEncode);

void OrvDecode(benchmark::State& state) {
  OpcodeTypeComponent* table = Table();
  ProtobufPacker packer;
  Actor_CreateUnits message = Units();
  const std::vector<uint8_t> body = packer.SerializeToByteArray(message);
  for (auto _ : state) {
    MessagePtr decoded = packer.DeserializeFrom(table->GetType(OuterOpcode::Actor_CreateUnits), std::span<const uint8_t>(body));
    benchmark::DoNotOptimize(decoded.get());
  }
  state.counters["items"] = 1;
}
BENCHMARK(OrvDecode);

void BaselineDecode(benchmark::State& state) {
  const std::string body = Units().SerializeAsString();
  for (auto _ : state) {
    Actor_CreateUnits decoded;
    decoded.ParseFromArray(body.data(), static_cast<int>(body.size()));
    benchmark::DoNotOptimize(&decoded);
  }
  state.counters["items"] = 1;
}
BENCHMARK(BaselineDecode);

}  // namespace

int main(int argc, char** argv) {
  const int result = OrvBench::RunWithBaselines(argc, argv);
  Game::Close();
  return result;
}
