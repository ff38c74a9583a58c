// Keyframe animation in the running program, by real clicks: a cylinder keyed at frames 0 and
// 10 from toolbar 150, played with "Save Frames", and the saved frames looked at.
#include <QImage>
#include <QLineEdit>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "animation/CAnimationManager.h"
#include "assembly/StandardViewAssembly.h"
#include "blobtreeobjects/BlobTreeNodeSceneObject.h"
#include "dialogs/CSetFloatValueDialog.h"
#include "dialogs/modal_helper.h"
#include "platform/CommandIds.h"
#include "scene/CSceneManager.h"
#include "sceneobjects/IParameter.h"
#include "sceneobjects/ParameterList.h"
#include "shell/shell_fixture.h"

using shell_test::WaitFor;

namespace {

class AnimationGui : public shell_test::ShellFixture {
protected:
    std::shared_ptr<dravvel::ViewAssembly> MakeAssembly() override { return dravvel::MakeStandardViewAssembly(); }

    void ClickToolbar150(unsigned id)
    {
        QWidget* button = nullptr;
        for (QAction* action : frame->GetCommands().FindAll(id))
            if (QWidget* w = frame->GetToolBar(150)->widgetForAction(action)) button = w;
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// The middle column of the pixels unlike the top-left corner (the background) in the rows
// through the image's middle third: where the point's blob is across the image.
double BlobColumn(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    double sum = 0.0;
    long count = 0;
    for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y)
        for (int x = image.width() / 5; x < 4 * image.width() / 5; ++x)
            if (image.pixel(x, y) != background) {
                sum += x;
                ++count;
            }
    return count > 0 ? sum / double(count) : -1.0;
}

}  // namespace

TEST_F(AnimationGui, ACylinderKeyedAtFramesZeroAndTenPlaysAndSavesItsFrames)
{
    {
        std::ofstream out("srcroot.txt");  // frames go to ./animations/
        out << QDir::currentPath().toStdString();
    }
    dravvel::ResetResourceLookup();
    dravvel::CSceneManager* scene = dravvel::GetSceneManager(view);
    shell_test::ClickMenu(frame, "Shapes", "Cylinder");
    ASSERT_EQ(scene->GetSelection().size(), 1u);
    vrkui::SceneObject* cylinder = scene->GetSelection().front();
    vrkui::IParameter* x = cylinder->GetParameterList().Find("X");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->SetFloatValue(-0.6f));

    ClickToolbar150(ID_ANIMATION_SET_KEYFRAME);
    dravvel_test::OnNextModal<CSetFloatValueDialog>([](CSetFloatValueDialog* d) {
        auto* edit = static_cast<QLineEdit*>(d->GetControl(1080));
        edit->selectAll();
        QTest::keyClicks(edit, "10");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ClickToolbar150(ID_ANIMATION_SET_CURRENT_FRAME);
    ASSERT_TRUE(WaitFor([&] { return !QApplication::activeModalWidget(); }));
    ASSERT_TRUE(x->SetFloatValue(0.6f));
    ClickToolbar150(ID_ANIMATION_SET_KEYFRAME);

    shell_test::ClickMenu(frame, "Animation", "Save Frames");
    ASSERT_TRUE(view->IsSavingFrames());
    ClickToolbar150(ID_ANIMATION_REWIND);
    EXPECT_FLOAT_EQ(x->GetFloatValue(), -0.6f);  // rewound to frame 0
    ClickToolbar150(ID_ANIMATION_PLAY);
    ASSERT_TRUE(WaitFor([&] { return !view->IsPlaying(); }, 20000));
    EXPECT_FLOAT_EQ(x->GetFloatValue(), 0.6f);  // played to frame 10

    // Frame N shows the scene at frame N: the blob crosses the image in even steps.
    std::vector<double> columns;
    for (int n = 0; n < 10; ++n) {
        const QString path = QString("animations/frame%1.png").arg(n, 4, 10, QChar('0'));
        QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.width(), view->GetViewportWidth());
        columns.push_back(BlobColumn(image));
        ASSERT_GT(columns.back(), 0.0) << path.toStdString();
    }
    EXPECT_FALSE(QFile::exists("animations/frame0010.png"));
    // Kept beside the test for a look: the first, middle and last saved frames.
    for (const char* name : {"frame0000.png", "frame0005.png", "frame0009.png"}) {
        const QString kept = workingDirectory->Previous() + "/animation_" + name;
        QFile::remove(kept);
        QFile::copy(QString("animations/") + name, kept);
    }
    const double step = (columns[9] - columns[0]) / 9.0;
    EXPECT_GT(std::fabs(step), 2.0);
    for (int n = 1; n < 10; ++n) EXPECT_NEAR(columns[n] - columns[n - 1], step, 0.5 * std::fabs(step)) << n;
}
