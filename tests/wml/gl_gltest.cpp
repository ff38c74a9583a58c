// Wml pieces that talk to OpenGL, checked in a real (off-screen) compatibility context.
#include <gtest/gtest.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <GL/gl.h>
#include <memory>
#include "wml/DebugData.h"
#include "wml/OpenGLWmlLight.h"

using namespace Wml;

namespace {
// Gives each test a current OpenGL context on an off-screen surface, because every gl call in the
// tests needs one; SetUp stops the test if creating the context or making it current fails.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->create();
        m_context = std::make_unique<QOpenGLContext>();
        ASSERT_TRUE(m_context->create());
        ASSERT_TRUE(m_context->makeCurrent(m_surface.get()));
    }
    void TearDown() override
    {
        if (m_context) m_context->doneCurrent();
    }
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
};

// Reads a light parameter into a buffer pre-filled with -9, so entries GL did not write show up as
// wrong; it compares only as many entries as the expected list holds, one for GL_SPOT_CUTOFF and
// four for a colour or position.
void ExpectLight(GLenum light, GLenum what, std::initializer_list<float> expected)
{
    GLfloat v[4] = {-9, -9, -9, -9};
    glGetLightfv(light, what, v);
    int i = 0;
    for (float e : expected) EXPECT_FLOAT_EQ(v[i++], e) << "parameter " << what << " index " << i - 1;
}
}  // namespace

TEST_F(GLContextTest, SetupLightSendsItsSettings)
{
    // An identity modelview matrix is needed because OpenGL stores light positions transformed by
    // the current modelview matrix, and the read-back must equal what was set.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    OpenGLWmlLight light(3);
    light.SetPosition(Vector3<float>(-2, 1, 1));
    light.SetAmbient(ColorRGBA::BLACK);
    light.SetDiffuse(ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
    light.SetSpecular(ColorRGBA(-0.25f, -0.25f, 0.0f, 1.0f));  // negative colours are allowed
    light.SetAttenuation(1.0f, 0.5f, -3.0f);
    light.SetupLight();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const GLenum id = GL_LIGHT3;
    EXPECT_TRUE(glIsEnabled(id));
    // The w of 1 marks a positional light, as set by SetPosition.
    ExpectLight(id, GL_POSITION, {-2, 1, 1, 1});
    ExpectLight(id, GL_AMBIENT, {0, 0, 0, 1});
    ExpectLight(id, GL_DIFFUSE, {0.6f, 0.6f, 0.6f, 1});
    ExpectLight(id, GL_SPECULAR, {-0.25f, -0.25f, 0, 1});
    // 180 is the GL value for a light with no spot cone.
    ExpectLight(id, GL_SPOT_CUTOFF, {180});
    ExpectLight(id, GL_QUADRATIC_ATTENUATION, {0});
    ExpectLight(id, GL_LINEAR_ATTENUATION, {0.5f});

    light.SetDirection(Vector3<float>(0, 0, 1));
    light.SetSpot(Vector3<float>(0, 0, -1), 120.0f);  // outside 0..90: no cone
    light.SetEnabled(false);
    light.SetupLight();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(glIsEnabled(id));
    // After SetDirection, the position reads back with w 0, which GL treats as a directional
    // light.
    ExpectLight(id, GL_POSITION, {0, 0, 1, 0});

    OpenGLWmlLight clamped(42);
    // An index beyond the last light reads back as 7.
    EXPECT_EQ(clamped.GetIndex(), 7);
}

TEST_F(GLContextTest, DebugDataDrawsAndClears)
{
    // DebugData is one shared global object, so the test clears it both before and after use so
    // that no points or lines carry over into other tests.
    DebugData& data = DebugData::Global();
    data.Clear();
    data.AddPoint(Vector3<float>(0, 0, 0), ColorRGBA::RED);
    data.AddLine(Vector3<float>(0, 0, 0), Vector3<float>(1, 1, 0));
    EXPECT_EQ(data.GetPoints().size(), 1u);
    EXPECT_EQ(data.GetLines().size(), 1u);
    // Lighting is switched on before drawing so the test can check that DrawGL leaves it on
    // afterwards.
    glEnable(GL_LIGHTING);
    data.DrawGL();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));  // state restored
    data.Clear();
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_TRUE(DebugData::Global().GetLines().empty());
    glDisable(GL_LIGHTING);
}
