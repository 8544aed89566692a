/*
 * Drives NumericComponent through a real Entity and checks both what it stores and what it
 * announces. A write to a component type such as MaxHpBase recomputes the matching final type and
 * raises NumbericChange, which a registered handler appends to a static list that the tests
 * compare. The fixture registers the numeric types and the handler before it builds the entity,
 * and the list must be emptied between tests because it outlives them. The cases cover integer
 * arithmetic, fixed-point floats, refused input, a component without an entity and reuse from the
 * pool.
 */
#include "scene/NumericComponent.h"

#include "core/AEvent.h"
#include "core/ComponentFactory.h"
#include "core/Entity.h"
#include "core/EventAttribute.h"
#include "core/EventIdType.h"
#include "core/Exception.h"
#include "scene/SceneTypes.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

using namespace OrvModel;

namespace {

using Change = std::tuple<int64_t, NumericType, int32_t>;

// Records every "NumbericChange" with the argument types the runtime raises it with.
class RecordingChangeHandler : public AEvent<int64_t, NumericType, int32_t> {
 public:
  // The fixture registers the handler by type and holds no instance of it, so the records sit in a
  // static list that SetUp has to empty.
  static inline std::vector<Change> changes;
  void Run(int64_t id, NumericType numericType, int32_t value) override { changes.emplace_back(id, numericType, value); }
};

class NumericComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    RecordingChangeHandler::changes.clear();
    // The handler joins the runtime's numeric types in one module, so a single registration makes
    // both known before the entity exists.
    Assembly module = SceneNumericTypes();
    module.Register<RecordingChangeHandler>(EventAttribute(EventIdType::NumbericChange));
    RegisterModule(std::move(module));
    unit = ComponentFactory::CreateWithId<Entity>(kUnitId);
    numeric = unit->AddComponent<NumericComponent>();
  }
  void TearDown() override {
    // A handler that cannot take the raised argument types would only show up as a logged error.
    EXPECT_TRUE(log.Texts(LogSeverity::Error).empty());
    // The base teardown comes last, so the log is checked while the fixture is still set up.
    FrameworkFixture::TearDown();
  }

  // The expected changes carry this id, which shows that the event reports the entity's id.
  static constexpr int64_t kUnitId = 4242;
  Entity* unit = nullptr;
  NumericComponent* numeric = nullptr;
  // An alias of the handler's static list, so changes.clear() in a test also drops what the
  // handler recorded.
  std::vector<Change>& changes = RecordingChangeHandler::changes;
};

TEST_F(NumericComponentTest, EachComponentWriteRecomputesTheFinalValueAndAnnouncesIt) {
  // Parts that were never written count as 0, so the first result is 1000 × 100 / 100 = 1000.
  numeric->Set(NumericType::MaxHpBase, 1000);
  EXPECT_EQ(numeric->GetAsInt(NumericType::MaxHp), 1000);
  numeric->Set(NumericType::MaxHpPct, 20);
  EXPECT_EQ(numeric->GetAsInt(NumericType::MaxHp), 1200);
  // The step after this write is not read back. Its result, 1200 + 100 = 1300, shows up only in
  // the recorded changes below.
  numeric->Set(NumericType::MaxHpFinalAdd, 100);
  numeric->Set(NumericType::MaxHpFinalPct, 50);
  // (1000 × 120 / 100 + 100) × 150 / 100
  EXPECT_EQ(numeric->GetAsInt(NumericType::MaxHp), 1950);

  // One change per write, in write order, carrying the final type MaxHp and not the component type
  // that was written.
  const std::vector<Change> expected = {{kUnitId, NumericType::MaxHp, 1000},
                                        {kUnitId, NumericType::MaxHp, 1200},
                                        {kUnitId, NumericType::MaxHp, 1300},
                                        {kUnitId, NumericType::MaxHp, 1950}};
  EXPECT_EQ(changes, expected);
}

// The rule under test is ((base + add) × (100 + pct) / 100 + finalAdd) × (100 + finalPct) / 100,
// where both divisions drop the fraction before the next step.
TEST_F(NumericComponentTest, ArithmeticIs32BitWithDivisionTruncatingTowardZero) {
  struct Case {
    int32_t base, add, pct, finalAdd, finalPct, expected;
  };
  const Case cases[] = {
      {-7, 0, 50, 0, 0, -10},   // -1050 / 100 is -10, not -11
      {-7, 0, 50, 0, 10, -11},  // -10 × 110 / 100 = -11
      {1, 2, -100, 5, 0, 5},    // a percent of -100 cancels base and add
      {33, 0, 0, 0, 3, 33},     // 3399 / 100
      // 30000000 × 200 wraps to 1705032704 in 32 bits; / 100 = 17050327
      {30000000, 0, 100, 0, 0, 17050327},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << " pct " << c.pct << " finalPct " << c.finalPct);
    // Stored values must go between cases. The first two cases share base -7, and writing an equal
    // value again would raise no event.
    numeric->NumericDic.clear();
    numeric->Set(NumericType::SpeedAdd, c.add);
    numeric->Set(NumericType::SpeedPct, c.pct);
    numeric->Set(NumericType::SpeedFinalAdd, c.finalAdd);
    numeric->Set(NumericType::SpeedFinalPct, c.finalPct);
    // The preparing writes may announce Speed too, so they are dropped here. SpeedBase is written
    // last and is nonzero in the table, which leaves exactly one change to compare.
    changes.clear();
    numeric->Set(NumericType::SpeedBase, c.base);
    EXPECT_EQ(numeric->GetAsInt(NumericType::Speed), c.expected);
    EXPECT_EQ(changes, (std::vector<Change>{{kUnitId, NumericType::Speed, c.expected}}));
  }
}

TEST_F(NumericComponentTest, OnlyAWriteThatChangesTheStoredValueRaisesTheEvent) {
  numeric->Set(NumericType::MaxHpBase, 10);
  // The same value again: no second announcement.
  numeric->Set(NumericType::MaxHpBase, 10);
  EXPECT_EQ(changes.size(), 1u);

  // Writing 0 where nothing is stored equals the stored value: nothing is stored.
  numeric->Set(NumericType::MaxHpAdd, 0);
  // Looks into the dictionary itself, because a read returns 0 for a missing entry as well as for
  // a stored 0.
  EXPECT_FALSE(numeric->NumericDic.contains(static_cast<int32_t>(NumericType::MaxHpAdd)));
  EXPECT_EQ(changes.size(), 1u);

  // A changed component announces the final value even when it stays the same (10 × 101 / 100).
  numeric->Set(NumericType::MaxHpPct, 1);
  // Must stop the test on failure, since the next line indexes the second change.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1], (Change{kUnitId, NumericType::MaxHp, 10}));
}

TEST_F(NumericComponentTest, AFinalValueWrittenDirectlyIsStoredWithoutRecomputationOrEvent) {
  numeric->Set(NumericType::Hp, 75);
  EXPECT_EQ(numeric->GetAsInt(NumericType::Hp), 75);

  numeric->Set(NumericType::MaxHpBase, 1000);
  changes.clear();
  // Replaces the computed 1000. The base stays stored, but nothing is recomputed from it by this
  // write.
  numeric->Set(NumericType::MaxHp, 5);
  EXPECT_EQ(numeric->GetAsInt(NumericType::MaxHp), 5);
  EXPECT_TRUE(changes.empty());
}

TEST_F(NumericComponentTest, FloatFormsAreFixedPointWithFourDecimals) {
  // A float is stored as ten-thousandths: 1.5 × 10000 = 15000. The integer overload stores its
  // argument unscaled.
  numeric->Set(NumericType::SpeedBase, 1.5f);
  EXPECT_EQ(numeric->GetByKey(static_cast<int32_t>(NumericType::SpeedBase)), 15000);
  EXPECT_EQ(numeric->GetAsFloat(NumericType::SpeedBase), 1.5f);
  EXPECT_EQ(changes, (std::vector<Change>{{kUnitId, NumericType::Speed, 15000}}));

  numeric->Set(NumericType::SpeedAdd, 2.25);  // a double literal is taken as a float
  EXPECT_EQ(numeric->GetAsInt(NumericType::SpeedAdd), 22500);
  // The sum is formed on the stored integers, 15000 + 22500 = 37500, and divided by 10000 only
  // when read as a float.
  EXPECT_EQ(numeric->GetAsFloat(NumericType::Speed), 3.75f);

  // Truncation toward zero: -1.99 and 1.99 ten-thousandths lose their fraction.
  numeric->Set(NumericType::Hp, -0.000199f);
  EXPECT_EQ(numeric->GetAsInt(NumericType::Hp), -1);
  numeric->Set(NumericType::Hp, 0.000199f);
  EXPECT_EQ(numeric->GetAsInt(NumericType::Hp), 1);
}

TEST_F(NumericComponentTest, AFloatThatDoesNotFitIsRefusedAndStoresNothing) {
  // A known value to find again after each refusal; it is the raw integer 7, not 7.0.
  numeric->Set(NumericType::SpeedBase, 7);
  changes.clear();
  // Besides NaN and the infinities, the finite values overflow once scaled: 214748.4 × 10000 is
  // above 2147483647, and -214748.5 × 10000 is below -2147483648.
  const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 214748.4f, -214748.5f, 1e30f};
  for (const float value : refused) {
    SCOPED_TRACE(value);
    EXPECT_THROW(numeric->Set(NumericType::SpeedBase, value), ArgumentException);
    EXPECT_EQ(numeric->GetAsInt(NumericType::SpeedBase), 7);
  }
  EXPECT_TRUE(changes.empty());

  // The extremes that still fit are accepted.
  numeric->Set(NumericType::Hp, -214748.3648f);
  EXPECT_EQ(numeric->GetAsInt(NumericType::Hp), std::numeric_limits<int32_t>::min());
}

TEST_F(NumericComponentTest, TheIndexerReadsAndWritesThroughTheSameRule) {
  (*numeric)[NumericType::MaxHpBase] = 300;
  (*numeric)[NumericType::MaxHpBase] = 300;
  const int32_t maxHp = (*numeric)[NumericType::MaxHp];
  EXPECT_EQ(maxHp, 300);
  // Through a const reference the indexer can only read. A type without an entry, here Speed,
  // reads as 0, and the reads add no change to the single one from the first write.
  const NumericComponent& readOnly = *numeric;
  EXPECT_EQ(readOnly[NumericType::MaxHpBase], 300);
  EXPECT_EQ(readOnly[NumericType::Speed], 0);
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(NumericComponentTest, AComponentWriteWithoutParentEntityFailsBeforeStoring) {
  // Created straight from the factory, so it has no parent whose id the event could carry.
  NumericComponent* loose = ComponentFactory::Create<NumericComponent>();
  EXPECT_THROW(loose->Set(NumericType::SpeedBase, 5), InvalidOperationException);
  // The failure comes before the dictionary is touched; no value remains that was stored but never
  // announced.
  EXPECT_TRUE(loose->NumericDic.empty());
  EXPECT_TRUE(changes.empty());

  // Final values need no entity.
  loose->Set(NumericType::Hp, 5);
  EXPECT_EQ(loose->GetAsInt(NumericType::Hp), 5);
  // No entity owns this instance, so the test disposes of it itself.
  loose->Dispose();
}

TEST_F(NumericComponentTest, ARecycledInstanceWakesEmpty) {
  numeric->Set(NumericType::MaxHpBase, 1000);
  unit->RemoveComponent<NumericComponent>();
  NumericComponent* again = unit->AddComponent<NumericComponent>();
  // The emptiness checks below prove something only if this is the same object; a newly built one
  // would be empty anyway.
  ASSERT_EQ(again, numeric) << "expected the pool to hand back the disposed instance";
  EXPECT_TRUE(again->NumericDic.empty());
  EXPECT_EQ(again->GetAsInt(NumericType::MaxHp), 0);
}

}  // namespace
