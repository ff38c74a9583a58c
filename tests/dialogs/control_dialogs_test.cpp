#include "dialogs/CLightingControlDialog.h"
#include "dialogs/CPointSetRendererControlDialog.h"
#include "dialogs/CSetFloatValueDialog.h"
#include "dialogs/CSurfaceAnalyzerDialog.h"
#include "dialogs/CTextureSettingsDialog.h"

#include "dialogs/modal_helper.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using dravvel_test::CancelWatch;
using dravvel_test::OnNextModal;

namespace {

QLineEdit* Edit(CControlDialog& d, int id) { return qobject_cast<QLineEdit*>(d.GetControl(id)); }
QAbstractButton* Button(CControlDialog& d, int id) { return qobject_cast<QAbstractButton*>(d.GetControl(id)); }

// A listener as the owners write it: Apply first transfers the controls, then takes the values.
template <class Dialog, class Interface>
struct ApplyingListener : Interface {
    Dialog* dialog = nullptr;
    int applied = 0;
    int refused = 0;
    void Apply() override
    {
        if (dialog->UpdateData(true))
            ++applied;
        else
            ++refused;
    }
};

class PointSetDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<CPointSetRendererControlDialog>(nullptr, &listener);
        listener.dialog = dialog.get();
        dialog->m_stippleSize = 2.5f;
        dialog->m_stippleDensity = 40;
        dialog->m_discDensity = 0.5f;
        dialog->m_silhouetteContours = true;
        dialog->ShowDialog();
    }
    // Types into an edit and presses "Apply"; returns the refusal message, if any.
    QString ApplyWith(int id, const QString& text)
    {
        Edit(*dialog, id)->setText(text);
        QString message;
        const QPointer<QTimer> watch = OnNextModal<QMessageBox>([&](QMessageBox* box) {
            message = box->text();
            box->accept();
        });
        QTest::mouseClick(Button(*dialog, 1008), Qt::LeftButton);
        CancelWatch(watch);
        return message;
    }
    ApplyingListener<CPointSetRendererControlDialog, CPointSetRendererControlDialogListener> listener;
    std::unique_ptr<CPointSetRendererControlDialog> dialog;
};

TEST_F(PointSetDialogTest, ShowingTransfersTheMembers)
{
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Point Set Configuration");
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Edit(*dialog, 1023)->text(), "2.5");
    EXPECT_EQ(Edit(*dialog, 1024)->text(), "40");
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(dialog->GetControl(1012))->isChecked());
    EXPECT_EQ(qobject_cast<QAbstractButton*>(dialog->GetControl(1021))->text(), "Light-Culled  Points");
    EXPECT_EQ(listener.applied, 0);
}

TEST_F(PointSetDialogTest, RefusesOutOfRangeAndNonNumericEdits)
{
    struct Case { int id; const char* text; const char* mentions; };
    const Case cases[] = {
        {1024, "0", "between 1 and 100"},
        {1024, "101", "between 1 and 100"},
        {1024, "4.5", "between 1 and 100"},
        {1015, "2", "between 1e-06 and 1"},
        {1023, "abc", "between 0.1 and 10"},
        {1019, "low", "enter a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString before = Edit(*dialog, c.id)->text();
        const QString message = ApplyWith(c.id, QString::fromUtf8(c.text));
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.mentions))) << message.toStdString();
        EXPECT_EQ(dialog->focusWidget(), Edit(*dialog, c.id));
        EXPECT_EQ(listener.applied, 0);
        // The owner keeps its settings: nothing reached the members.
        EXPECT_EQ(dialog->m_stippleDensity, 40);
        EXPECT_FLOAT_EQ(dialog->m_discDensity, 0.5f);
        EXPECT_FLOAT_EQ(dialog->m_stippleSize, 2.5f);
        Edit(*dialog, c.id)->setText(before);
    }
    EXPECT_EQ(listener.refused, 6);
}

TEST_F(PointSetDialogTest, AcceptsBoundsAndAnyThresholds)
{
    EXPECT_TRUE(ApplyWith(1024, "100").isEmpty());
    EXPECT_TRUE(ApplyWith(1015, "0.000001").isEmpty());
    EXPECT_TRUE(ApplyWith(1019, "-123456").isEmpty());
    EXPECT_EQ(listener.applied, 3);
    EXPECT_EQ(dialog->m_stippleDensity, 100);
    EXPECT_FLOAT_EQ(dialog->m_discDensity, 0.000001f);
    EXPECT_FLOAT_EQ(dialog->m_lowThreshold, -123456.0f);
}

TEST_F(PointSetDialogTest, EscapeHidesWithoutApplying)
{
    Edit(*dialog, 1024)->setText("77");
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(listener.applied + listener.refused, 0);
    dialog->ShowDialog();  // showing again refreshes from the members: the edit is lost
    EXPECT_EQ(Edit(*dialog, 1024)->text(), "40");
}

class LightingDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<CLightingControlDialog>(nullptr, &listener);
        listener.dialog = dialog.get();
        dialog->m_backgroundColor = CLightingControlDialog::MakeColour(10, 20, 30);
        dialog->m_ambientLevel = 0.2f;
    }
    ApplyingListener<CLightingControlDialog, CLightingControlDialogListener> listener;
    std::unique_ptr<CLightingControlDialog> dialog;
};

TEST_F(LightingDialogTest, RadioGroupsFollowTemplateOrder)
{
    dialog->m_lightingIndex = 1;
    dialog->m_coloringIndex = 2;
    dialog->ShowDialog();
    EXPECT_TRUE(Button(*dialog, 1022)->isChecked());  // "Diffuse + Specular" is the second button
    EXPECT_TRUE(Button(*dialog, 1040)->isChecked());  // "Vertex Error"
    EXPECT_EQ(Button(*dialog, 1021)->text(), "Diffuse Warm To Cool");
    // An index outside the group leaves it as last shown.
    dialog->m_lightingIndex = 7;
    dialog->ShowDialog();
    EXPECT_TRUE(Button(*dialog, 1022)->isChecked());

    QTest::mouseClick(Button(*dialog, 1021), Qt::LeftButton);
    QTest::mouseClick(Button(*dialog, 1054), Qt::LeftButton);
    QTest::mouseClick(Button(*dialog, 1023), Qt::LeftButton);
    QTest::mouseClick(Button(*dialog, 1019), Qt::LeftButton);
    EXPECT_EQ(listener.applied, 1);
    EXPECT_EQ(dialog->m_lightingIndex, 2);
    EXPECT_EQ(dialog->m_shadingIndex, 1);
    EXPECT_TRUE(dialog->m_showCoordinateAxes);
}

TEST_F(LightingDialogTest, ColourChooserEditsTheMemberOnlyOnOk)
{
    dialog->ShowDialog();
    OnNextModal<QColorDialog>([](QColorDialog* chooser) {
        EXPECT_EQ(chooser->currentColor(), QColor(10, 20, 30));
        chooser->reject();
    });
    QTest::mouseClick(Button(*dialog, 1050), Qt::LeftButton);
    EXPECT_EQ(dialog->m_backgroundColor, CLightingControlDialog::MakeColour(10, 20, 30));

    OnNextModal<QColorDialog>([](QColorDialog* chooser) {
        chooser->setCurrentColor(QColor(200, 100, 50));
        chooser->accept();
    });
    QTest::mouseClick(Button(*dialog, 1051), Qt::LeftButton);
    EXPECT_EQ(dialog->m_meshColor, 0x003264C8u);  // red in the low byte
    EXPECT_EQ(listener.applied, 0);  // reaches the owner only with "Apply"
}

TEST_F(LightingDialogTest, AmbientLightAsksThroughTheValueDialog)
{
    dialog->ShowDialog();
    OnNextModal<CSetFloatValueDialog>([](CSetFloatValueDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Set Ambient Light");
        EXPECT_FLOAT_EQ(d->GetCurrentValue(), 0.2f);
        auto* edit = static_cast<QLineEdit*>(d->GetControl(1080));
        edit->setText("0.75");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::mouseClick(Button(*dialog, 1052), Qt::LeftButton);
    EXPECT_FLOAT_EQ(dialog->m_ambientLevel, 0.75f);

    OnNextModal<CSetFloatValueDialog>([](CSetFloatValueDialog* d) { d->reject(); });
    QTest::mouseClick(Button(*dialog, 1052), Qt::LeftButton);
    EXPECT_FLOAT_EQ(dialog->m_ambientLevel, 0.75f);
}

struct TextureListener : CTextureSettingsDialogListener {
    CTextureSettingsDialog* dialog = nullptr;
    std::vector<std::string> calls;
    void Apply() override
    {
        calls.push_back(dialog->UpdateData(true) ? "Apply" : "Refused");
    }
    void GenerateSurfacePoints() override { calls.push_back("GenerateSurfacePoints"); }
    void AssignTextureParameters() override { calls.push_back("AssignTextureParameters"); }
    void LoadTexture() override { calls.push_back("LoadTexture"); }
    void MakeCheckerTexture() override { calls.push_back("MakeCheckerTexture"); }
    void AddFurthestPoint() override { calls.push_back("AddFurthestPoint"); }
    void AddPatch() override { calls.push_back("AddPatch"); }
};

class TextureDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<CTextureSettingsDialog>(nullptr, &listener);
        listener.dialog = dialog.get();
        dialog->m_spacing = 0.05f;
        dialog->m_maxDistancePosition = 300;
        dialog->m_sinModulationPosition = 220;
        dialog->ShowDialog();
    }
    TextureListener listener;
    std::unique_ptr<CTextureSettingsDialog> dialog;
};

TEST_F(TextureDialogTest, ButtonsCallTheirListenerOperations)
{
    EXPECT_EQ(dialog->windowTitle(), "Texture Settings");
    EXPECT_TRUE(listener.calls.empty());  // showing moves the sliders without applying
    const std::pair<int, const char*> table[] = {
        {1075, "GenerateSurfacePoints"}, {1071, "AddFurthestPoint"}, {1050, "AssignTextureParameters"},
        {1065, "LoadTexture"}, {1066, "MakeCheckerTexture"}, {1078, "AddPatch"}, {130, "Apply"},
    };
    for (auto [id, name] : table) {
        listener.calls.clear();
        QTest::mouseClick(Button(*dialog, id), Qt::LeftButton);
        EXPECT_EQ(listener.calls, std::vector<std::string>{name}) << id;
    }
    // Enter in an edit presses the default button.
    listener.calls.clear();
    Edit(*dialog, 1076)->setFocus();
    QTest::keyClick(Edit(*dialog, 1076), Qt::Key_Return);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"Apply"});
}

TEST_F(TextureDialogTest, MovingASliderAppliesPendingEditsToo)
{
    auto* slider = qobject_cast<QSlider*>(dialog->GetControl(1062));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 300);
    Edit(*dialog, 1055)->setText("2.5");
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"Apply"});
    EXPECT_EQ(dialog->m_maxDistancePosition, 301);
    EXPECT_FLOAT_EQ(dialog->m_spacing, 2.5f);

    listener.calls.clear();
    QTest::keyClick(qobject_cast<QSlider*>(dialog->GetControl(1057)), Qt::Key_Left);
    EXPECT_EQ(dialog->m_sinModulationPosition, 219);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"Apply"});
}

TEST(TextureSettingsSliders, Scales)
{
    EXPECT_EQ(CTextureSettingsDialog::PatchRadiusToPosition(1.5f), 500);
    EXPECT_NEAR(CTextureSettingsDialog::PositionToPatchRadius(500), 499.0f * 3.0f / 999.0f, 1e-6f);
    EXPECT_FLOAT_EQ(CTextureSettingsDialog::PositionToPatchRadius(1000), 3.0f);
    // Radii off the slider show at its ends.
    EXPECT_EQ(CTextureSettingsDialog::PatchRadiusToPosition(0.0f), 1);
    EXPECT_EQ(CTextureSettingsDialog::PatchRadiusToPosition(1e30f), 1000);
    EXPECT_EQ(CTextureSettingsDialog::PatchRadiusToPosition(-1e30f), 1);
    EXPECT_EQ(CTextureSettingsDialog::PatchRadiusToPosition(std::nanf("")), 1);
    // The sine factor: positions survive the way through the factor exactly, factors to half a step.
    for (int p = 1; p <= 1000; ++p)
        ASSERT_EQ(CTextureSettingsDialog::SineFactorToPosition(CTextureSettingsDialog::PositionToSineFactor(p)), p);
    for (float f : {0.0f, 0.3f, 11.0f, 25.0f, 49.99f, 50.0f}) {
        const float back = CTextureSettingsDialog::PositionToSineFactor(CTextureSettingsDialog::SineFactorToPosition(f));
        EXPECT_NEAR(back, f, 0.5f * 50.0f / 999.0f) << f;
    }
    EXPECT_EQ(CTextureSettingsDialog::SineFactorToPosition(-3.0f), 1);
    EXPECT_EQ(CTextureSettingsDialog::SineFactorToPosition(1e9f), 1000);
}

TEST(SurfaceAnalyzerDialog, ApplyCallsTheListener)
{
    struct Listener : CSurfaceAnalyzerDialogListener {
        int applied = 0;
        void Apply() override { ++applied; }
    } listener;
    CSurfaceAnalyzerDialog dialog(nullptr, &listener);
    EXPECT_FALSE(dialog.isVisible());  // made hidden at construction
    dialog.ShowDialog();
    EXPECT_EQ(dialog.windowTitle(), "Surface Analyzer Options");
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetControl(1050)), Qt::LeftButton);
    EXPECT_EQ(listener.applied, 1);
}

}  // namespace
