/*
 * Pins the geometry helpers to numbers worked out by hand: angles and directions turned into
 * rotations, flat distances, a ray against a sphere, and a left-or-right test. Forward is +Z, up
 * is +Y and the ground lies in x and z, so several helpers drop y. Rotations are mostly checked by
 * turning the forward vector and looking at where it ends up. Degenerate input, such as equal
 * points or zero vectors, has its own cases because it must give a fixed answer rather than NaN.
 */
#include "scene/unit/PositionHelper.h"

#include "scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace OrvModel;

namespace {

constexpr glm::vec3 kForward(0, 0, 1);

// One NaN or infinite component is enough to spoil a rotation, so all four are tested.
bool Finite(const glm::quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// An angle a sends forward to (cos a, 0, sin a): 0 gives +X, 90 gives +Z and so the identity, 180
// gives -X.
TEST(PositionHelperTest, AnglesTurnAboutTheUpAxisFromPlusXAtZero) {
  EXPECT_TRUE(OrvTest::SameRotation(PositionHelper::GetAngleToQuaternion(90), glm::quat(1, 0, 0, 0)));
  const glm::vec3 atZero = PositionHelper::GetAngleToQuaternion(0) * kForward;
  EXPECT_NEAR(atZero.x, 1, 1e-6f);
  EXPECT_NEAR(atZero.z, 0, 1e-6f);
  const glm::vec3 at180 = PositionHelper::AngleToQuaternion(180) * kForward;
  EXPECT_NEAR(at180.x, -1, 1e-6f);
  EXPECT_TRUE(OrvTest::SameRotation(PositionHelper::AngleToQuaternion(45), PositionHelper::GetAngleToQuaternion(45.0f)));
}

TEST(PositionHelperTest, LookingFromOnePointToAnotherTurnsPlusZOntoTheDirection) {
  struct Case {
    glm::vec3 from, to;
  };
  // The last two directions are parallel to the up axis, where a cross product with up has length
  // zero and normalizing it would give NaN.
  for (const Case& c : std::vector<Case>{{{0, 0, 0}, {0, 0, 5}},
                                         {{1, 0, 1}, {4, 0, 1}},
                                         {{0, 0, 0}, {-1, 2, -3}},
                                         {{0, 0, 0}, {0, 3, 0}},     // straight up
                                         {{0, 5, 0}, {0, 1, 0}}}) {  // straight down
    const glm::quat q = PositionHelper::GetVector3ToQuaternion(c.from, c.to);
    ASSERT_TRUE(Finite(q));
    const glm::vec3 looking = q * kForward;
    const glm::vec3 wanted = glm::normalize(c.to - c.from);
    EXPECT_NEAR(glm::distance(looking, wanted), 0.0f, 1e-5f) << c.to.x << "," << c.to.y << "," << c.to.z;
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
  }
  // Level looks keep the object upright.
  const glm::vec3 up = PositionHelper::GetVector3ToQuaternion({0, 0, 0}, {3, 0, 4}) * glm::vec3(0, 1, 0);
  EXPECT_NEAR(up.y, 1.0f, 1e-6f);
  // Equal points have no direction. The answer is the all-zero quaternion, which is neither the
  // identity nor of unit length, so it can't be used as a rotation.
  EXPECT_EQ(PositionHelper::GetVector3ToQuaternion({1, 2, 3}, {1, 2, 3}), glm::quat(0, 0, 0, 0));
}

TEST(PositionHelperTest, Vector3ToAngle360) {
  EXPECT_NEAR(PositionHelper::Vector3ToAngle360({0, 0, 1}, {1, 0, 0}), 90.0f, 1e-4f);
  // The angle is directed: +Z to +X is 90, and the way back is 360 - 90 = 270 rather than 90
  // again.
  EXPECT_NEAR(PositionHelper::Vector3ToAngle360({1, 0, 0}, {0, 0, 1}), 270.0f, 1e-4f);
  EXPECT_NEAR(PositionHelper::Vector3ToAngle360({0, 0, 1}, {0, 0, -2}), 180.0f, 1e-4f);
  // The result here is 360, not 0, so code that compares against 0 would miss this case.
  EXPECT_EQ(PositionHelper::Vector3ToAngle360({0, 0, 0}, {1, 0, 0}), 360.0f) << "a zero vector counts as angle 0";
}

TEST(PositionHelperTest, DistanceOfPointToVector) {
  // The distance is to the endless line, not to the segment: the point lies beyond the end at x =
  // 1, where the nearest end would be sqrt(16 + 9) = 5 away, yet the result is 3.
  EXPECT_FLOAT_EQ(PositionHelper::DistanceOfPointToVector({0, 0, 0}, {1, 0, 0}, {5, 0, 3}), 3.0f);
  EXPECT_FLOAT_EQ(PositionHelper::DistanceOfPointToVector({0, 7, 0}, {0, -2, 2}, {4, 9, 1}), 4.0f) << "y is ignored";
  // Start and end in one flat place: the distance to that point, never NaN.
  EXPECT_FLOAT_EQ(PositionHelper::DistanceOfPointToVector({1, 0, 1}, {1, 5, 1}, {4, 0, 5}), 5.0f);
}

TEST(PositionHelperTest, FlatConversionsAndDistances) {
  // The second component of a flat vector becomes z, not y; IgnoreYAxis goes the other way.
  EXPECT_EQ(PositionHelper::RayCastV2ToV3({1, 2}), glm::vec3(1, 0, 2));
  EXPECT_EQ(PositionHelper::RayCastXYToV3(3, 4), glm::vec3(3, 0, 4));
  EXPECT_EQ(PositionHelper::RayCastV3ToV3({5, 6, 7}), glm::vec3(5, 0, 7));
  EXPECT_EQ(PositionHelper::IgnoreYAxis({5, 6, 7}), glm::vec2(5, 7));
  EXPECT_FLOAT_EQ(PositionHelper::Distance2D(glm::vec3(0, 9, 0), glm::vec3(3, -9, 4)), 5.0f);
  EXPECT_FLOAT_EQ(PositionHelper::GGTheorem(3, 4), 5.0f);
  // The two checks bracket the tolerance: a difference of about 1e-6 still counts as equal, one of
  // about 1e-4 doesn't.
  EXPECT_TRUE(PositionHelper::Equal({1, 2, 3}, {1, 2, 3.000001f}));
  EXPECT_FALSE(PositionHelper::Equal({1, 2, 3}, {1, 2, 3.0001f}));
}

TEST(PositionHelperTest, RayCastSphereGivesTheDistanceToWhereTheRayEnters) {
  struct Case {
    glm::vec3 center;
    float radius;
    bool hit;
    float dist;
  };
  // The direction is given with length 2 on purpose. Distances are still in world units: the
  // sphere at 10 with radius 1 is entered at 9, not at 4.5 direction lengths.
  const Engine::Ray ray({0, 0, 0}, {2, 0, 0});
  for (const Case& c : std::vector<Case>{{{10, 0, 0}, 1, true, 9},
                                         {{10, 0.6f, 0}, 1, true, 10 - 0.8f},  // off the axis: 10 - sqrt(1 - 0.36)
                                         {{10, 1, 0}, 1, false, 0},            // grazing counts as a miss
                                         {{10, 3, 0}, 1, false, 0},
                                         {{-10, 0, 0}, 1, false, 0},  // behind the start
                                         {{0.5f, 0, 0}, 1, true, 0}}) {  // the ray starts inside
    // Starting from -1 shows that the call writes dist on a miss too, where 0 is expected.
    float dist = -1;
    EXPECT_EQ(PositionHelper::RayCastSphere(ray, c.center, c.radius, dist), c.hit) << c.center.x << "," << c.center.y;
    EXPECT_NEAR(dist, c.dist, 1e-5f) << c.center.x << "," << c.center.y;
  }
  float dist = -1;
  Engine::Ray still;
  still.direction = glm::vec3(0.0f);
  EXPECT_FALSE(PositionHelper::RayCastSphere(still, {0, 0, 0}, 1, dist));
  EXPECT_EQ(dist, 0.0f);
}

// Looking along +Z, left is towards -X. The answer depends on more than the offset from origin to
// point: the offset (-1, 0, 1) is on the left for the origin (1, 0, 0) but not for (-1, 0, 0),
// because the sign of the origin's x takes part.
TEST(PositionHelperTest, PointOnLeftSideOfVector) {
  struct Case {
    glm::vec3 vector, origin, point;
    bool left;
  };
  for (const Case& c : std::vector<Case>{
           // the origin's x and the vector's z of one sign: the point's side as seen looking along the vector
           {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, true},
           {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}, false},
           // of opposite signs the normal is flipped
           {{0, 0, 1}, {-1, 0, 0}, {-2, 0, 1}, false},
           {{0, 0, 1}, {-1, 0, 0}, {0, 0, 1}, true},
           // vector.z == 0 or origin.x == 0: the plain side test, no division by zero
           {{1, 0, 0}, {3, 0, 0}, {4, 0, 1}, true},
           {{1, 0, 0}, {3, 0, 0}, {4, 0, -1}, false},
           {{0, 0, 1}, {0, 0, 0}, {-1, 0, 1}, true},
           {{0, 0, 1}, {0, 0, 0}, {1, 0, 1}, false},
           // a point on the origin, or no vector: not on the left
           {{0, 0, 1}, {1, 0, 1}, {1, 0, 1}, false},
           {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, false}}) {
    EXPECT_EQ(PositionHelper::PointOnLeftSideOfVector(c.vector, c.origin, c.point), c.left)
        << "vector " << c.vector.x << "," << c.vector.z << " origin " << c.origin.x << "," << c.origin.z << " point "
        << c.point.x << "," << c.point.z;
  }
  // A tiny vector.z does not overflow into NaN.
  EXPECT_TRUE(PositionHelper::PointOnLeftSideOfVector({1, 0, 1e-38f}, {1e30f, 0, 0}, {1e30f, 0, 1}));
}

}  // namespace
