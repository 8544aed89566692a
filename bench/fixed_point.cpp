// Fixed-point math against the same operations in floating point: square root, sine and cosine,
// atan2, vector normalisation and rotation about the y axis. Each pass runs over 65536 varied
// inputs built once with a fixed seed, so no result can be folded at compile time; that is more
// than a branch predictor can learn, so branches on the data (signs, quadrants) cost what they
// cost on fresh data. Both sides of a pair read the same values.

#include "scene/math/IntMath.h"
#include "scene/math/VFactor.h"
#include "scene/math/VInt3.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using OrvModel::IntMath;
using OrvModel::VFactor;
using OrvModel::VInt3;

constexpr int Count = 65536;
// Angles are fractions over this denominator, in radians.
constexpr int64_t AngleDen = 10000;

struct Inputs {
  std::vector<int64_t> squares;       // radicands, from tiny to large
  std::vector<double> squaresF;
  std::vector<int64_t> angles;        // numerators over AngleDen, within about +-2 pi
  std::vector<double> anglesF;
  std::vector<int32_t> ys, xs;        // atan2 arguments, any quadrant
  std::vector<double> ysF, xsF;
  std::vector<VInt3> vectors;         // fixed-point vectors (thousandths), never zero
  std::vector<OrvModel::Vector3f> vectorsF;

  Inputs() {
    std::mt19937_64 rng(20261223);
    std::uniform_int_distribution<int> bits(0, 50);
    std::uniform_int_distribution<int64_t> angle(-62832, 62832);
    std::uniform_int_distribution<int32_t> coord(-1'000'000, 1'000'000);
    for (int i = 0; i < Count; ++i) {
      const int64_t square = static_cast<int64_t>(rng() >> (63 - bits(rng))) + 1;
      squares.push_back(square);
      squaresF.push_back(static_cast<double>(square));

      const int64_t a = angle(rng);
      angles.push_back(a);
      anglesF.push_back(static_cast<double>(a) / AngleDen);

      const int32_t y = coord(rng);
      const int32_t x = coord(rng);
      ys.push_back(y);
      xs.push_back(x);
      ysF.push_back(y);
      xsF.push_back(x);

      VInt3 v(coord(rng) / 10, coord(rng) / 10, coord(rng) / 10);
      if (v == VInt3::zero) v = VInt3::forward;
      vectors.push_back(v);
      vectorsF.push_back(v.vec3());
    }
  }
};

const Inputs& In() {
  static const Inputs inputs;
  return inputs;
}

void SetItems(benchmark::State& state) {
  state.counters["items"] = Count;
  state.SetItemsProcessed(state.iterations() * Count);
}

void OrvSqrt(benchmark::State& state) {
  const auto& in = In().squares;
  for (auto _ : state) {
    for (const int64_t s : in) benchmark::DoNotOptimize(IntMath::Sqrt(s));
  }
  SetItems(state);
}
BENCHMARK(OrvSqrt);

void BaselineSqrt(benchmark::State& state) {
  const auto& in = In().squaresF;
  for (auto _ : state) {
    for (const double s : in) benchmark::DoNotOptimize(std::sqrt(s));
  }
  SetItems(state);
}
BENCHMARK(BaselineSqrt);

void OrvSinCos(benchmark::State& state) {
  const auto& in = In().angles;
  for (auto _ : state) {
    for (const int64_t a : in) {
      VFactor s;
      VFactor c;
      IntMath::sincos(s, c, a, AngleDen);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  }
  SetItems(state);
}
BENCHMARK(OrvSinCos);

void BaselineSinCos(benchmark::State& state) {
  const auto& in = In().anglesF;
  for (auto _ : state) {
    for (const double a : in) {
      benchmark::DoNotOptimize(std::sin(a));
      benchmark::DoNotOptimize(std::cos(a));
    }
  }
  SetItems(state);
}
BENCHMARK(BaselineSinCos);

void OrvAtan2(benchmark::State& state) {
  const auto& in = In();
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) benchmark::DoNotOptimize(IntMath::atan2(in.ys[i], in.xs[i]));
  }
  SetItems(state);
}
BENCHMARK(OrvAtan2);

void BaselineAtan2(benchmark::State& state) {
  const auto& in = In();
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) benchmark::DoNotOptimize(std::atan2(in.ysF[i], in.xsF[i]));
  }
  SetItems(state);
}
BENCHMARK(BaselineAtan2);

void OrvNormalize(benchmark::State& state) {
  const auto& in = In().vectors;
  for (auto _ : state) {
    for (const VInt3& v : in) {
      VInt3 n = v;
      benchmark::DoNotOptimize(n.Normalize());
      benchmark::DoNotOptimize(n);
    }
  }
  SetItems(state);
}
BENCHMARK(OrvNormalize);

void BaselineNormalize(benchmark::State& state) {
  const auto& in = In().vectorsF;
  for (auto _ : state) {
    for (const OrvModel::Vector3f& v : in) {
      const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      OrvModel::Vector3f n{v.x / len, v.y / len, v.z / len};
      benchmark::DoNotOptimize(len);
      benchmark::DoNotOptimize(n);
    }
  }
  SetItems(state);
}
BENCHMARK(BaselineNormalize);

// The fixed-point rotation looks up sine and cosine, rotates x and z and rescales the result to
// unit length (y dropped); the float version does the same steps.
void OrvRotateY(benchmark::State& state) {
  const auto& in = In();
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) {
      benchmark::DoNotOptimize(in.vectors[i].RotateY(VFactor(in.angles[i], AngleDen)));
    }
  }
  SetItems(state);
}
BENCHMARK(OrvRotateY);

void BaselineRotateY(benchmark::State& state) {
  const auto& in = In();
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) {
      const OrvModel::Vector3f& v = in.vectorsF[i];
      const float a = static_cast<float>(in.anglesF[i]);
      const float s = std::sin(a);
      const float c = std::cos(a);
      const float x = v.x * c + v.z * s;
      const float z = v.z * c - v.x * s;
      const float len = std::sqrt(x * x + z * z);
      OrvModel::Vector3f r{x / len, 0.0f, z / len};
      benchmark::DoNotOptimize(r);
    }
  }
  SetItems(state);
}
BENCHMARK(BaselineRotateY);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
