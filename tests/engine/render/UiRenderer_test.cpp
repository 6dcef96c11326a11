/*
 * Draws small user interfaces off screen and checks them twice: a few sampled pixels for what can
 * be worked out by hand, and a golden image for the rest. The fixture sets a 320 x 240 screen and
 * creates a canvas; a test hangs images and labels under it through the helpers, then Render steps
 * the player, draws and reads the pixels back. Layout coordinates grow upwards from the bottom
 * left, while bitmap rows grow downwards from the top, so the sampled rows are flipped.
 */
#include "engine/render/UiRenderer.h"

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderDevice.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The tests fill this by position, so the order of the fields matters: both anchors, pivot,
// offset, size. Where the anchors are apart, size is added to the span between them: anchors 0 and
// 1 with -20 on a width of 320 give 300.
struct Box {
    Vector2 anchorMin{0.5F, 0.5F}, anchorMax{0.5F, 0.5F}, pivot{0.5F, 0.5F}, anchored{}, size{100, 100};
};

UIRect* Place(SceneObject& object, const Box& box) {
    auto* rect = object.GetComponent<UIRect>();
    // Reuses a rectangle the object already has, so placing an object again moves it.
    if (rect == nullptr) rect = object.AddComponent<UIRect>();
    rect->SetAnchorMin(box.anchorMin);
    rect->SetAnchorMax(box.anchorMax);
    rect->SetPivot(box.pivot);
    rect->SetSizeDelta(box.size);
    rect->SetAnchoredPosition(box.anchored);
    return rect;
}

Image* AddImage(SceneObject* parent, const char* name, const Box& box, Color color) {
    auto* object = SceneObject::Create(name, parent);
    Place(*object, box);
    auto* image = object->AddComponent<Image>();
    image->SetColor(color);
    return image;
}

TextLabel* AddLabel(SceneObject* parent, const Box& box, std::string text, int size, TextAnchor alignment) {
    auto* object = SceneObject::Create("label", parent);
    Place(*object, box);
    auto* label = object->AddComponent<TextLabel>();
    label->SetText(std::move(text));
    label->SetFontSize(size);
    label->SetAlignment(alignment);
    label->SetColor(Color::White());
    return label;
}

// A 16 x 16 texture: a white frame two pixels wide around a checkerboard of red and blue.
std::shared_ptr<Texture> FramedTexture() {
    Bitmap b(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = b.Pixel(x, y);
            // True for the outer two pixels on each side: 0, 1, 14 and 15.
            const bool frame = x < 2 || y < 2 || x > 13 || y > 13;
            // Squares of four pixels: (4, 4) gives 1 + 1 = 2 and is red, (8, 4) gives 2 + 1 = 3
            // and is blue.
            const bool red = ((x / 4) + (y / 4)) % 2 == 0;
            // The frame has 255 in all three channels. Green is 255 nowhere else, which lets a
            // test tell the frame from the checkerboard by green alone.
            p[0] = frame || red ? 255 : 40;
            p[1] = frame ? 255 : 40;
            p[2] = frame || !red ? 255 : 40;
            p[3] = 255;
        }
    return Texture::FromPng("framed", EncodePng(b));
}

class UiRendererTest : public ::testing::Test {
protected:
    UiRendererTest() {
        // Set before the canvas is created, and equal to the device's size, so that one layout
        // unit is one pixel.
        Screen::SetResolution(kWidth, kHeight);
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
    }
    // The resolution is shared by the whole process, so later tests must find the default again.
    ~UiRendererTest() override { Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight); }

    Bitmap Render() {
        player.Step(0.02F);
        renderer.DrawFrame(*device, Color(0.1F, 0.1F, 0.12F, 1));
        return device->ReadPixels();
    }

    // Comes first among the members so that it is there when the constructor body creates the
    // canvas.
    Player player;
    std::unique_ptr<RenderDevice> device = RenderDevice::Offscreen(kWidth, kHeight);
    UiRenderer renderer;
    SceneObject* canvas = nullptr;
};

TEST_F(UiRendererTest, AnchoredAndStretchedRectanglesLandWhereTheirGeometrySays) {
    // Stretched over the canvas less 20 in each direction: 300 x 220, with a margin of 10 all
    // round.
    AddImage(canvas, "stretched", {{0, 0}, {1, 1}, {0.5F, 0.5F}, {0, 0}, {-20, -20}}, Color(0.2F, 0.3F, 0.5F));
    // Hung from its top edge, 10 below the top of the canvas, and 320 - 40 = 280 wide.
    AddImage(canvas, "top bar", {{0, 1}, {1, 1}, {0.5F, 1}, {0, -10}, {-40, 30}}, Color(0.9F, 0.6F, 0.1F));
    AddImage(canvas, "corner", {{0, 0}, {0, 0}, {0, 0}, {20, 20}, {60, 40}}, Color(0.2F, 0.8F, 0.3F));
    AddImage(canvas, "centre", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {30, -10}, {50, 50}},
             Color(0.9F, 0.2F, 0.3F));
    const Bitmap frame = Render();
    // The corner box covers (20, 20)-(80, 60) from the bottom left: device rows 180 to 219.
    const uint8_t* inCorner = frame.Pixel(50, kHeight - 40);
    // The sample at (50, 200) is well inside the box. Green 0.8 is about 204, while the stretched
    // image behind it has about 77.
    EXPECT_GT(inCorner[1], 150);
    EXPECT_LT(inCorner[0], 100);
    test::ExpectMatchesGolden(frame, "rectangles");
}

TEST_F(UiRendererTest, FilledImagesShowTheirFillAmount) {
    const float amounts[] = {0, 0.5F, 1};
    for (int i = 0; i < 3; ++i) {
        // The three bars sit 70, 30 and -10 above the middle, so the half-filled one is centred on
        // device row 120 - 30 = 90.
        auto* bar =
            AddImage(canvas, "bar", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {-80, 70 - 40.0F * i}, {120, 24}},
                     Color(0.3F, 0.8F, 1));
        bar->SetType(Image::Type::Filled);
        bar->SetFillAmount(amounts[i]);
        auto* dial =
            AddImage(canvas, "dial", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {80, 70 - 60.0F * i}, {50, 50}},
                     Color(1, 0.8F, 0.2F));
        dial->SetType(Image::Type::Filled);
        dial->SetFillMethod(Image::FillMethod::Radial360);
        // The last dial stops at three quarters, so that a sweep beyond half a turn is shown; the
        // last bar already covers the full amount.
        dial->SetFillAmount(amounts[i] == 1 ? 0.75F : amounts[i]);
    }
    auto* vertical = AddImage(canvas, "vertical", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {-80, -80}, {24, 60}},
                              Color(0.9F, 0.3F, 0.6F));
    vertical->SetType(Image::Type::Filled);
    vertical->SetFillMethod(Image::FillMethod::Vertical);
    vertical->SetFillAmount(0.25F);
    const Bitmap frame = Render();
    // The half-filled bar: its left end is lit, its right end shows the background.
    const int row = kHeight / 2 - 30;
    // The bar spans x 20 to 140 and its lit half ends at 80, so the samples at 30 and 130 fall on
    // either side. The background's blue is about 31.
    EXPECT_GT(frame.Pixel(kWidth / 2 - 80 - 50, row)[2], 200);
    EXPECT_LT(frame.Pixel(kWidth / 2 - 80 + 50, row)[2], 60);
    test::ExpectMatchesGolden(frame, "filled");
}

TEST_F(UiRendererTest, TextWrapsInsideItsRectangleWithChineseAndAlignment) {
    AddImage(canvas, "panel", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {0, 40}, {280, 110}},
             Color(0.25F, 0.25F, 0.3F));
    // Has the same rectangle as the panel, so text that leaves its box shows against the
    // background in the golden image.
    AddLabel(canvas, {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {0, 40}, {280, 110}},
             "更新完成 1.2万 金币 — wrapped inside its box, 2分钟5秒", 20, TextAnchor::UpperLeft);
    // Occupies the band from 10 to 50 above the bottom; the centred label takes 50 to 80, so the
    // two do not overlap.
    AddLabel(canvas, {{0, 0}, {1, 0}, {0.5F, 0}, {0, 10}, {-20, 40}}, "右下角 right", 16, TextAnchor::LowerRight);
    AddLabel(canvas, {{0, 0}, {1, 0}, {0.5F, 0}, {0, 50}, {-20, 30}}, "居中 centred", 16, TextAnchor::MiddleCenter);
    test::ExpectMatchesGolden(Render(), "text");
}

TEST_F(UiRendererTest, AScrollViewportClipsItsContent) {
    auto* viewport = SceneObject::Create("viewport", canvas);
    Place(*viewport, {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {0, 0}, {160, 120}});
    // The mask is on the parent, and the rows below are its children, which are the content to be
    // cut.
    viewport->AddComponent<RectMask>();
    viewport->AddComponent<Image>()->SetColor(Color(0.2F, 0.2F, 0.25F));
    // Row i starts 10 + 30i below the top of the viewport. The viewport is 120 high, so row 3,
    // from 100 to 124, is cut by the bottom edge, and rows 4 and 5 lie wholly below it.
    for (int i = 0; i < 6; ++i)
        AddImage(viewport, "row", {{0.5F, 1}, {0.5F, 1}, {0.5F, 1}, {20, -10 - 30.0F * i}, {200, 24}},
                 Color(0.3F + 0.1F * i, 0.7F, 0.9F - 0.1F * i));
    const Bitmap frame = Render();
    // The rows are 200 wide, the viewport 160: outside it only the background shows.
    const int y = kHeight / 2 - 60 + 22;
    // Device row 82 is inside the first row, which covers 70 to 94. That row reaches 120 pixels
    // right of the middle and the viewport 80, so 75 shows it and 100 must not.
    EXPECT_GT(frame.Pixel(kWidth / 2 + 75, y)[1], 150) << "inside the viewport";
    EXPECT_LT(frame.Pixel(kWidth / 2 + 100, y)[1], 60) << "clipped";
    test::ExpectMatchesGolden(frame, "clipped");
}

TEST_F(UiRendererTest, CanvasGroupAlphaFadesTheWholeSubtree) {
    AddImage(canvas, "backdrop", {{0, 0}, {1, 1}, {0.5F, 0.5F}, {0, 0}, {0, 0}}, Color(1, 1, 1));
    auto* group = SceneObject::Create("group", canvas);
    Place(*group, {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {0, 0}, {200, 160}});
    group->AddComponent<CanvasGroup>()->SetAlpha(0.5F);
    AddImage(group, "black", {{0, 0}, {1, 1}, {0.5F, 0.5F}, {0, 0}, {0, 0}}, Color(0, 0, 0));
    // Its own alpha 0.5 times the group's 0.5 gives 0.25. Over the grey of 128 that makes red 96 +
    // 64 = 160 and green 96. Were the group flattened first and then faded as one picture, the
    // centre would be about 191 and 128.
    AddImage(group, "red", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {0, 0}, {80, 80}}, Color(1, 0, 0, 0.5F));
    const Bitmap frame = Render();
    // 90 left of the middle is inside the group, which reaches 100, but outside the red box, which
    // reaches 40.
    EXPECT_NEAR(frame.Pixel(kWidth / 2 - 90, kHeight / 2)[0], 128, 3) << "black at half alpha over white";
    const uint8_t* centre = frame.Pixel(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre[0], 128 + 32, 4) << "red at a quarter over the grey";
    EXPECT_NEAR(centre[1], 96, 4);
    test::ExpectMatchesGolden(frame, "canvas-group");
}

TEST_F(UiRendererTest, SlicedSpritesKeepTheirBordersAndTexturesUploadOnce) {
    const auto texture = FramedTexture();
    auto sprite = std::make_shared<Sprite>("framed", texture, Rect(0, 0, 16, 16), Vector2(0.5F, 0.5F));
    // Matches the two-pixel white frame of the texture, so the corners and edges of the sliced
    // image are exactly that frame.
    sprite->SetBorder({2, 2, 2, 2});
    auto* sliced =
        AddImage(canvas, "sliced", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {-70, 0}, {140, 100}}, Color::White());
    sliced->SetSprite(sprite);
    sliced->SetType(Image::Type::Sliced);
    // The same sprite stretched whole, for contrast: here the frame grows with the image, to 2/16
    // of 100 = 12.5 pixels.
    auto* simple = AddImage(canvas, "simple", {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {80, 0}, {100, 100}},
                            Color(1, 1, 1, 0.8F));
    simple->SetSprite(sprite);
    const Bitmap frame = Render();
    // Two images share the texture, yet it is uploaded once.
    EXPECT_EQ(device->TextureUploads(), 1u);
    for (int i = 0; i < 3; ++i) renderer.DrawFrame(*device);
    EXPECT_EQ(device->TextureUploads(), 1u) << "a steady frame uploads nothing";
    test::ExpectMatchesGolden(frame, "sprites");
}

TEST_F(UiRendererTest, SpriteRenderersAreDrawnThroughTheMainCameraBehindTheUi) {
    auto* cameraObject = SceneObject::Create("Main Camera");
    // The renderer is handed no camera; the tag is what marks this one as the main camera.
    cameraObject->SetTag(std::string(Camera::kMainCameraTag));
    cameraObject->GetNode().SetPosition({0, 0, -10});
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(3);  // 6 units over 240 pixels: 40 pixels a unit
    const auto sprite = std::make_shared<Sprite>("framed", FramedTexture(), Rect(0, 0, 16, 16), Vector2(0.5F, 0.5F),
                                                 16.0F);  // one unit square
    auto* left = SceneObject::Create("left");
    left->GetNode().SetPosition({-2, 0, 0});
    left->AddComponent<SpriteRenderer>()->SetSprite(sprite);
    auto* right = SceneObject::Create("right");
    right->GetNode().SetPosition({2, 1, 0});
    // Twice the unit sprite at 40 pixels a unit: 80 x 80 pixels, centred 80 right of and 40 above
    // the middle.
    right->GetNode().SetLocalScale({2, 2, 1});
    auto* tinted = right->AddComponent<SpriteRenderer>();
    tinted->SetSprite(sprite);
    tinted->SetColor(Color(1, 1, 0.3F));
    AddImage(canvas, "hud", {{0, 1}, {1, 1}, {0.5F, 1}, {0, 0}, {0, 30}}, Color(0.1F, 0.5F, 0.3F, 0.9F));
    const Bitmap frame = Render();
    // The left sprite is centred 80 pixels left of the middle: its white frame is 20 px away.
    EXPECT_GT(frame.Pixel(kWidth / 2 - 80 - 19, kHeight / 2)[1], 200);
    test::ExpectMatchesGolden(frame, "sprites-camera");
}

}  // namespace
}  // namespace keel::engine
