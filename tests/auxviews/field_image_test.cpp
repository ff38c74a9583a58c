// The field-image view on known fields: the blue tint of a sphere has the sphere's cut radius
// on each plane, size changes keep plane and type, flat and empty inputs draw zeros, and the
// two files it writes read back.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "auxviews/CFieldImageView.h"
#include "auxviews/FieldSampling.h"
#include "aux_fixtures.h"
#include "blobtreeobjects/ThreadSafeScalarField.h"
#include "platform/CommandIds.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "vrkimplicit/DiscreteScalarField2D.h"
#include "vrkimplicit/Point.h"

using namespace dravvel;
using Wml::AxisAlignedBox3f;
using Wml::Vector3f;

namespace {

// The same value everywhere in [-1, 1]^3.
class ConstantField : public vrkimplicit::ScalarField {
public:
    float Value(float, float, float) override { return 0.3f; }
    void FieldBounds(AxisAlignedBox3f& box) override { box = AxisAlignedBox3f(-1, 1, -1, 1, -1, 1); }
};

bool Tinted(QRgb c) { return qBlue(c) > 0 && qRed(c) == qGreen(c) && qRed(c) < qBlue(c); }

class FieldImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageResponder([this](const MessageRequest& request) {
            messages.push_back(request);
            return MessageAnswer::Ok;
        });
        SetFileDialogResponder([this](const FileDialogRequest& request) {
            requests.push_back(request);
            return answer.isEmpty() ? QStringList() : QStringList{answer};
        });
    }
    void TearDown() override
    {
        SetMessageResponder({});
        SetFileDialogResponder({});
    }

    std::vector<MessageRequest> messages;
    std::vector<FileDialogRequest> requests;
    QString answer;
    QTemporaryDir dir;
};

TEST_F(FieldImageTest, TheBlueTintIsTheSpheresCutOnEachPlane)
{
    // Centre off every plane, so each plane cuts its own circle about its own centre.
    const Vector3f centre(0.2f, -0.1f, 0.15f);
    const float radius = 0.6f;
    vrkimplicit::Point sphere(centre, radius);
    AxisAlignedBox3f box;
    sphere.FieldBounds(box);

    struct Case {
        unsigned command;
        int first, second;  // box axes along the image's columns and rows
        int third;          // the axis the plane cuts at 0
    };
    const Case cases[] = {{ID_FIELDIMAGE_PLANE_XY, 0, 1, 2}, {ID_FIELDIMAGE_PLANE_XZ, 0, 2, 1}, {ID_FIELDIMAGE_PLANE_YZ, 2, 1, 0}};
    CFieldImageView view;
    view.OnCommand(ID_FIELDIMAGE_APPLY_SIN_FILTER);  // off: every inside pixel is bright
    view.Compute(&sphere, box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(view.OnCommand(c.command));
        const QImage& image = view.GetBitmap();
        const int n = image.width();
        ASSERT_EQ(n, 256);
        const float step[2] = {(box.Max[c.first] - box.Min[c.first]) / float(n + 1),
                               (box.Max[c.second] - box.Min[c.second]) / float(n + 1)};
        double count = 0, sumU = 0, sumV = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (!Tinted(image.pixel(x, y))) continue;
                const int j = n - 1 - y;  // row 0 is drawn at the bottom
                count += 1;
                sumU += box.Min[c.first] + x * step[0];
                sumV += box.Min[c.second] + j * step[1];
            }
        }
        const float cutRadius = std::sqrt(radius * radius - centre[c.third] * centre[c.third]);
        const double measured = std::sqrt(count * step[0] * step[1] / M_PI);
        EXPECT_NEAR(measured, cutRadius, 1.5 * step[0]);
        EXPECT_NEAR(sumU / count, centre[c.first], step[0]);
        EXPECT_NEAR(sumV / count, centre[c.second], step[1]);
    }
}

TEST_F(FieldImageTest, ChangingTheSizeRecomputesAtTheNewSizeWithPlaneAndType)
{
    vrkimplicit::Point sphere(Vector3f(0.1f, 0.0f, 0.0f), 0.5f);
    AxisAlignedBox3f box;
    sphere.FieldBounds(box);
    CFieldImageView view;
    view.Compute(&sphere, box);
    view.OnCommand(ID_FIELDIMAGE_PLANE_XZ);
    view.OnCommand(ID_FIELDIMAGE_TYPE_GRADIENT);
    ASSERT_TRUE(view.OnCommand(ID_FIELDIMAGE_SIZE_2048));

    EXPECT_EQ(view.GetImageWidth(), 2048);
    EXPECT_EQ(view.GetImageHeight(), 2048);
    EXPECT_EQ(view.GetBitmap().size(), QSize(2048, 2048));
    EXPECT_EQ(view.GetRawSamples().size(), std::size_t(2048) * 2048);
    EXPECT_EQ(view.GetPlane(), FieldImagePlane::XZ);
    EXPECT_EQ(view.GetImageType(), FieldImageType::GradientLength);
    // The samples are this plane's gradient lengths at the new spacing.
    const FieldPlaneGrid grid(box, FieldImagePlane::XZ, 2048, 2048);
    for (auto [i, j] : {std::pair{700, 1000}, std::pair{1024, 1024}, std::pair{5, 2000}}) {
        const Vector3f p = grid.Point(i, j);
        EXPECT_EQ(p[1], 0.0f);
        float gx, gy, gz;
        sphere.Gradient(p[0], p[1], p[2], gx, gy, gz);
        EXPECT_FLOAT_EQ(view.GetRawSamples()[std::size_t(j) * 2048 + i], std::sqrt(gx * gx + gy * gy + gz * gz));
    }
    // The menu checks follow.
    CommandUIState state;
    view.OnUpdateCommandUI(ID_FIELDIMAGE_SIZE_2048, state);
    EXPECT_TRUE(state.checked);
    view.OnUpdateCommandUI(ID_FIELDIMAGE_SIZE_256, state);
    EXPECT_FALSE(state.checked);
    view.OnUpdateCommandUI(ID_FIELDIMAGE_PLANE_XZ, state);
    EXPECT_TRUE(state.checked);
}

TEST_F(FieldImageTest, EqualSamplesAndEmptyBoxesDrawZero)
{
    ConstantField flat;
    CFieldImageView view;
    view.OnCommand(ID_FIELDIMAGE_APPLY_SIN_FILTER);  // off: the samples are normalised
    view.OnCommand(ID_FIELDIMAGE_SIZE_128);
    view.Compute(&flat, AxisAlignedBox3f(-1, 1, -1, 1, -1, 1));
    ASSERT_EQ(view.GetBitmap().size(), QSize(128, 128));
    for (int y = 0; y < 128; y += 7)
        for (int x = 0; x < 128; x += 7) ASSERT_EQ(view.GetBitmap().pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;

    // An empty box (the empty scene's bounds) gives a zero image with the filters on too.
    vrkimplicit::Point sphere;
    view.OnCommand(ID_FIELDIMAGE_APPLY_SIN_FILTER);
    view.Compute(&sphere, AxisAlignedBox3f());
    for (float s : view.GetRawSamples()) ASSERT_EQ(s, 0.0f);
    for (int y = 0; y < 128; y += 7)
        for (int x = 0; x < 128; x += 7) ASSERT_EQ(view.GetBitmap().pixel(x, y), qRgb(0, 0, 0));
}

// Rows go over the thread pool: a scene read through its locked field from many threads gives
// the one thread's samples of the bare root bit for bit, for every image type (two fresh scenes,
// so neither reads caches the other filled).
TEST_F(FieldImageTest, ManyThreadsSampleTheOneThreadImageBitForBit)
{
    aux_test::ManyThreads pool;
    const FieldImageType types[] = {FieldImageType::Value, FieldImageType::GradientLength,
                                    FieldImageType::GradientError};
    for (FieldImageType type : types) {
        SCOPED_TRACE(int(type));
        aux_test::ThreePointScene first, second;
        vrkui_bt::ThreadSafeScalarField locked(&first.tree, first.root);
        AxisAlignedBox3f box;
        locked.FieldBounds(box);
        std::vector<float> manyRaw, manyValues, oneRaw, oneValues;
        SampleFieldPlane(locked, box, FieldImagePlane::XZ, type, 97, 83, manyRaw, manyValues);
        SampleFieldPlane(*second.root, box, FieldImagePlane::XZ, type, 97, 83, oneRaw, oneValues, 1);
        ASSERT_EQ(manyRaw.size(), std::size_t(97 * 83));
        ASSERT_EQ(oneRaw.size(), manyRaw.size());
        EXPECT_EQ(std::memcmp(manyRaw.data(), oneRaw.data(), oneRaw.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(manyValues.data(), oneValues.data(), oneValues.size() * sizeof(float)), 0);
        int inside = 0;
        for (float v : oneValues) inside += v > 0.5f;
        EXPECT_TRUE(type != FieldImageType::Value || inside > 500) << inside;
    }
}

TEST_F(FieldImageTest, SaveValueFieldReloadsEqual)
{
    vrkimplicit::Point sphere(Vector3f(0.0f, 0.2f, 0.0f), 0.4f);
    AxisAlignedBox3f box;
    sphere.FieldBounds(box);
    CFieldImageView view;
    view.OnCommand(ID_FIELDIMAGE_SIZE_128);
    view.Compute(&sphere, box);
    answer = dir.filePath("slice");  // no extension typed: the default one is added
    ASSERT_TRUE(view.OnCommand(ID_FIELDIMAGE_SAVE_VALUE_FIELD));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].defaultExtension, "bsvalue2d");
    EXPECT_EQ(requests[0].fileName, "*.bsvalue2d");
    EXPECT_TRUE(messages.empty());

    vrkimplicit::DiscreteScalarField2D loaded;
    ASSERT_TRUE(loaded.LoadFromFile(dir.filePath("slice.bsvalue2d").toStdString()));
    ASSERT_EQ(loaded.GetWidth(), 128u);
    ASSERT_EQ(loaded.GetHeight(), 128u);
    for (unsigned j = 0; j < 128; ++j)
        for (unsigned i = 0; i < 128; ++i) ASSERT_EQ(loaded.GetValue(i, j), view.GetRawSamples()[j * 128 + i]);
}

TEST_F(FieldImageTest, SavingFailuresShowTheErrorAndCancelWritesNothing)
{
    CFieldImageView view;
    // No image yet: both saves fail before asking for a name.
    for (unsigned command : {ID_FIELDIMAGE_SAVE_IMAGE, ID_FIELDIMAGE_SAVE_VALUE_FIELD}) {
        messages.clear();
        view.OnCommand(command);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Error Saving File");
        EXPECT_EQ(messages[0].title, "Error");
    }
    EXPECT_TRUE(requests.empty());

    vrkimplicit::Point sphere;
    AxisAlignedBox3f box;
    sphere.FieldBounds(box);
    view.Compute(&sphere, box);

    // Cancel: nothing written, nothing said.
    messages.clear();
    answer.clear();
    EXPECT_FALSE(view.SaveImage());
    EXPECT_FALSE(view.SaveValueField());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Writes that fail: a missing folder, an extension no encoder knows.
    for (const QString& bad : {dir.filePath("missing/a.bmp"), dir.filePath("a.nosuchformat")}) {
        messages.clear();
        answer = bad;
        EXPECT_FALSE(view.SaveImage());
        ASSERT_EQ(messages.size(), 1u) << bad.toStdString();
        EXPECT_EQ(messages[0].text, "Error Saving File");
    }
    messages.clear();
    answer = dir.filePath("missing/a.bsvalue2d");
    EXPECT_FALSE(view.SaveValueField());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // A good name: the bitmap as a three-channel .bmp that reads back equal.
    messages.clear();
    answer = dir.filePath("image.bmp");
    ASSERT_TRUE(view.SaveImage());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(requests.back().defaultExtension, "bmp");
    EXPECT_EQ(requests.back().fileName, "*.bmp");
    QImage back(answer);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), view.GetBitmap());
}

}  // namespace
