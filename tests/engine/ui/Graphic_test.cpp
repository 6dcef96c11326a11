/*
 * Exercises Image and TextLabel through their setters and through JSON fields. Each test starts
 * from a new player and one empty scene object, adds the components it needs, then reads values
 * back through the getters. The last two tests cover the round trip from Serialize to Deserialize
 * and the exceptions raised for malformed fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"

namespace keel::engine {
namespace {

class GraphicTest : public ::testing::Test {
protected:
    Player player;
    // Members are initialised in declaration order, so the player already exists when Create runs;
    // keep it declared first.
    SceneObject* object = SceneObject::Create("pgsDownloader");
};

TEST_F(GraphicTest, FillAmountIsClampedToTheUnitRange) {
    auto* image = object->AddComponent<Image>();
    EXPECT_EQ(image->FillAmount(), 1.0f);
    struct Case {
        float in, out;
    };
    // NaN fails every ordered comparison, so a clamp built from plain comparisons could let it
    // through; the last case pins it to 0. Exact equality works because each result is either the
    // input or a bound.
    for (const Case c : {Case{0.2f, 0.2f}, Case{0, 0}, Case{1, 1}, Case{-0.5f, 0}, Case{1.5f, 1},
                         Case{std::numeric_limits<float>::infinity(), 1}, Case{std::nanf(""), 0}}) {
        image->SetFillAmount(c.in);
        EXPECT_EQ(image->FillAmount(), c.out) << c.in;
    }
}

TEST_F(GraphicTest, ImageFromTemplateFields) {
    auto* image = object->AddComponent<Image>();
    // The reader applies the same limit as the setter, turning 3 into 1, and a color of three
    // numbers gets alpha 1.
    image->Deserialize(nlohmann::json::parse(R"({"fillAmount": 3, "color": [1, 0.5, 0], "enabled": false})"));
    EXPECT_EQ(image->FillAmount(), 1.0f);
    EXPECT_EQ(image->GetColor(), Color(1, 0.5f, 0, 1));
    EXPECT_FALSE(image->Enabled());
    EXPECT_EQ(image->GetSprite(), nullptr);
    // Fields may be given in part: here only color is named, and its fourth number becomes the
    // alpha.
    image->Deserialize(nlohmann::json::parse(R"({"color": [0, 0, 0, 0.25]})"));
    EXPECT_EQ(image->GetColor(), Color(0, 0, 0, 0.25f));
    EXPECT_EQ(image->FillAmount(), 1.0f);
}

TEST_F(GraphicTest, TextLabelFromTemplateFields) {
    auto* label = object->AddComponent<TextLabel>();
    EXPECT_EQ(label->FontSize(), TextLabel::kDefaultFontSize);
    EXPECT_EQ(label->GetColor(), Color::White());
    label->Deserialize(nlohmann::json::parse(R"({"text": "1/5", "fontSize": 24})"));
    EXPECT_EQ(label->Text(), "1/5");
    EXPECT_EQ(label->FontSize(), 24);
    // Font sizes have a floor of 1, so 0 is raised rather than rejected.
    label->SetFontSize(0);
    EXPECT_EQ(label->FontSize(), 1);
}

TEST_F(GraphicTest, SerializedFieldsRebuildTheSameComponent) {
    auto* image = object->AddComponent<Image>();
    // Quarters and halves are exact in binary, so the values survive the trip through JSON and can
    // be compared with EXPECT_EQ.
    image->SetFillAmount(0.25f);
    image->SetColor(Color(0.5f, 0.25f, 1, 0.75f));
    image->SetEnabled(false);
    auto* label = object->AddComponent<TextLabel>();
    label->SetText("下载速度 (1.2K/3M) 5 K/s");
    label->SetFontSize(30);

    SceneObject* copy = SceneObject::Create("copy");
    auto* image2 = copy->AddComponent<Image>();
    image2->Deserialize(image->Serialize());
    EXPECT_EQ(image2->FillAmount(), 0.25f);
    EXPECT_EQ(image2->GetColor(), image->GetColor());
    EXPECT_FALSE(image2->Enabled());
    auto* label2 = copy->AddComponent<TextLabel>();
    label2->Deserialize(label->Serialize());
    EXPECT_EQ(label2->Text(), label->Text());
    EXPECT_EQ(label2->FontSize(), 30);
}

TEST_F(GraphicTest, WrongFieldFormsNameTheField) {
    auto* image = object->AddComponent<Image>();
    auto* label = object->AddComponent<TextLabel>();
    struct Case {
        Graphic* target;
        const char* fields;
        const char* error;
    };
    // Each message names the component type and the field. A fraction and a number beyond the
    // 32-bit int range (99999999999 against 2147483647) share one message.
    for (const Case& c : {Case{image, R"({"fillAmount": "half"})", "Image.fillAmount must be a number"},
                          Case{image, R"({"color": [1, 2]})", "Image.color must be three or four numbers"},
                          Case{image, R"({"color": [1, 2, "3"]})", "Image.color must be three or four numbers"},
                          Case{label, R"({"text": 5})", "TextLabel.text must be a string"},
                          Case{label, R"({"fontSize": 1.5})", "TextLabel.fontSize must be a whole number"},
                          Case{label, R"({"fontSize": 99999999999})", "TextLabel.fontSize must be a whole number"},
                          Case{label, R"([])", "TextLabel fields must be a JSON object"}}) {
        try {
            c.target->Deserialize(nlohmann::json::parse(c.fields));
            // Reached only if nothing was thrown; the failure is recorded and the remaining cases
            // still run.
            ADD_FAILURE() << "accepted " << c.fields;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error) << c.fields;
        }
    }
}

}  // namespace
}  // namespace keel::engine
