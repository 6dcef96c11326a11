// Particle systems simulated by the frame loop: emission, lifetime, motion, spaces, the seed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/ParticleSystem.h"

namespace keel::engine {
namespace {

// Each test gets its own fixture, and so its own Player, whose Step advances the systems that
// System() builds. Emission counts and positions therefore follow from rate, lifetime and stepped
// time, with nothing left over from another test.
class ParticleSimulation : public ::testing::Test {
protected:
    // Minimum equals maximum in both ranges, so each particle lives exactly 1 second and starts at
    // 2 units a second; a test that wants chance widens a range itself. A rate of 0 leaves Emit()
    // as the one source of particles.
    ParticleSystem* System(float rate = 10) {
        auto* object = SceneObject::Create("fx");
        object->SetActive(false);  // set up before play-on-awake starts it
        auto* system = object->AddComponent<ParticleSystem>();
        system->SetEmissionRate(rate);
        system->SetStartLifetime({1, 1});
        system->SetStartSpeed({2, 2});
        system->SetShapeAngle(0);  // straight up the node's y axis
        object->SetActive(true);
        return system;
    }
    // The margin of 1e-4 absorbs rounding in the summed t: ten steps of 0.05 may add up to
    // slightly less than 0.5, and an eleventh step would then spoil the exact counts. The last
    // step is not shortened, so a length that is no multiple of the step runs over.
    void Run(float seconds, float step = 0.05F) {
        for (float t = 0; t < seconds - 1e-4F; t += step) player.Step(step);
    }

    Player player;
};

// At 20 a second, half a second gives 10 particles. From one second on, births and deaths balance
// at rate times lifetime, 20 * 1 = 20.
TEST_F(ParticleSimulation, TheRateEmitsAndTheLifetimeEnds) {
    ParticleSystem* system = System(20);
    Run(0.5F);
    EXPECT_EQ(system->ParticleCount(), 10U);
    Run(1.5F);  // as many are born as die once the first have lived a second
    EXPECT_EQ(system->ParticleCount(), 20U);
    system->Stop();
    // Half a second after the stop, the particles born in the second-last half second have died
    // and the 10 youngest remain.
    Run(0.5F);
    EXPECT_EQ(system->ParticleCount(), 10U) << "stopping ends emission; the live run out their lives";
    // This brings the time since the stop to 1.1 seconds, clearly past the 1 second lifetime of
    // the last particle born.
    Run(0.6F);
    EXPECT_EQ(system->ParticleCount(), 0U);
}

TEST_F(ParticleSimulation, MaxParticlesAndBurstsAndClear) {
    ParticleSystem* system = System(0);
    system->SetMaxParticles(25);
    system->Emit(10);
    EXPECT_EQ(system->ParticleCount(), 10U);
    // With 10 alive and a limit of 25, 15 of these 100 are taken and the rest are dropped.
    system->Emit(100);
    EXPECT_EQ(system->ParticleCount(), 25U);
    system->Clear();
    EXPECT_EQ(system->ParticleCount(), 0U);
}

TEST_F(ParticleSimulation, ParticlesMoveAtTheirSpeedAndFallUnderGravity) {
    ParticleSystem* system = System(0);
    system->SetGravityModifier(1);
    system->Emit(1);
    // The fine step keeps the error of stepwise motion inside the tolerance. Moving by one speed
    // per step is off by about g * t * step / 2: 0.025 units here, but 0.12 with the default step,
    // which would exceed the 0.06 allowed.
    Run(0.5F, 0.01F);
    const Particle& p = system->Particles()[0];
    // Rising at 2 units/s against 9.81 units/s²: about 1 - 1.23 after half a second.
    EXPECT_NEAR(p.position.y, 2 * 0.5F - 0.5F * ParticleSystem::kGravity * 0.25F, 0.06F);
    EXPECT_NEAR(p.velocity.y, 2 - ParticleSystem::kGravity * 0.5F, 0.01F);
    EXPECT_NEAR(p.position.x, 0, 1e-5F);
}

// The over-lifetime values act as factors reached at death, starting from 1 at birth. At half life
// the size factor is 0.75, so 2 becomes 1.5, and alpha is halved. Green stays at 0.5 because its
// end factor is 1; a blend towards the end colour would give 0.75.
TEST_F(ParticleSimulation, SizeAndColourChangeOverALife) {
    ParticleSystem* system = System(0);
    system->SetStartSize({2, 2});
    system->SetSizeOverLifetime(0.5F);
    system->SetStartColor(Color(1, 0.5F, 0, 1));
    system->SetColorOverLifetime(Color(1, 1, 1, 0));
    system->Emit(1);
    EXPECT_FLOAT_EQ(system->SizeOf(system->Particles()[0]), 2);
    Run(0.5F);
    const Particle& p = system->Particles()[0];
    EXPECT_NEAR(system->SizeOf(p), 1.5F, 1e-4F);
    EXPECT_NEAR(system->ColorOf(p).a, 0.5F, 1e-4F);
    EXPECT_NEAR(system->ColorOf(p).g, 0.5F, 1e-4F);
}

TEST_F(ParticleSimulation, WorldSpaceParticlesStayWhenTheNodeMovesLocalOnesFollow) {
    for (const auto space : {ParticleSimulationSpace::World, ParticleSimulationSpace::Local}) {
        ParticleSystem* system = System(0);
        system->SetSimulationSpace(space);
        system->SetStartSpeed({0, 0});
        system->GetNode().SetPosition({1, 1, 0});
        system->Emit(1);
        // The node moves after emission and before the next step. With zero speed, any change in
        // the particle's world position can come from the node alone.
        system->GetNode().SetPosition({5, 1, 0});
        Run(0.1F);
        const Vector3 at = system->WorldPosition(system->Particles()[0]);
        EXPECT_EQ(at, space == ParticleSimulationSpace::World ? Vector3(1, 1, 0) : Vector3(5, 1, 0));
    }
}

TEST_F(ParticleSimulation, TheSeedDecidesTheParticles) {
    auto positions = [&](uint32_t seed) {
        ParticleSystem* system = System(50);
        // The wide angle and the speed range let the random draws show up in x; with the fixture's
        // angle of 0 each x would be 0 whatever the seed.
        system->SetShapeAngle(90);
        system->SetStartSpeed({1, 3});
        system->SetRandomSeed(seed);
        // System() has already activated the object, which started playback. Stopping and playing
        // again makes the run begin after the seed is set.
        system->Stop();
        system->Play();
        Run(0.4F);
        std::vector<float> xs;
        for (const Particle& p : system->Particles()) xs.push_back(p.position.x);
        // Switched off so that this system does not run alongside the one built by the next call.
        system->GetSceneObject().SetActive(false);
        return xs;
    };
    const auto first = positions(7);
    // 50 a second over 0.4 seconds gives 20, and none has reached its 1 second lifetime. Each step
    // earns 2.5 particles, so the half must carry over; dropping it would give 8 * 2 = 16.
    ASSERT_EQ(first.size(), 20U);
    EXPECT_EQ(positions(7), first);
    EXPECT_NE(positions(8), first);
}

TEST_F(ParticleSimulation, FieldsRoundTripAndBadOnesAreNamed) {
    ParticleSystem* system = System();
    system->Deserialize(nlohmann::json::parse(R"({"emissionRate": 40, "maxParticles": 300, "startLifetime": [0.5, 1],
        "startSpeed": 3, "startSize": [0.1, 0.2], "startColor": [1, 0, 0, 1], "colorOverLifetime": [1, 1, 1, 0],
        "sizeOverLifetime": 2, "gravityModifier": 0.5, "shapeAngle": 45, "simulationSpace": 1, "randomSeed": 9})"));
    EXPECT_EQ(system->StartLifetime(), (ParticleRange{0.5F, 1}));
    // A single number in the JSON stands for a range with equal ends.
    EXPECT_EQ(system->StartSpeed(), (ParticleRange{3, 3}));
    EXPECT_EQ(system->SimulationSpace(), ParticleSimulationSpace::World);
    auto* copy = SceneObject::Create("copy")->AddComponent<ParticleSystem>();
    copy->Deserialize(system->Serialize());
    // Comparing the serialized forms covers each field that Serialize() writes, including those
    // not checked one by one above.
    EXPECT_EQ(copy->Serialize(), system->Serialize());
    for (const char* bad : {R"({"startSpeed": "fast"})", R"({"startSize": [1]})", R"({"simulationSpace": 2})"})
        EXPECT_THROW(system->Deserialize(nlohmann::json::parse(bad)), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace keel::engine
