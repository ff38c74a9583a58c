// Saves OpenGL state when made and gives it back when it goes out of scope, on every way out:
// the attribute groups named (the bits of glPushAttrib), and on request the client
// vertex-array state and the projection, model-view and texture matrices. Scopes nest; the
// context current at construction must still be current at destruction.
#pragma once

namespace dravvel {

class GLStateScope {
public:
    enum Extra : unsigned {
        kNothingElse = 0,
        kClientArrays = 1,  // enabled arrays and their pointers
        kPixelStore = 2,    // pack and unpack settings
        kMatrices = 4,      // projection, model-view and texture matrices and the matrix mode
    };

    explicit GLStateScope(unsigned attributeBits, unsigned extra = kNothingElse);
    ~GLStateScope();
    GLStateScope(const GLStateScope&) = delete;
    GLStateScope& operator=(const GLStateScope&) = delete;

private:
    unsigned ClientBits() const;

    unsigned m_attributeBits;
    unsigned m_extra;
    int m_matrixMode = 0;
};

}  // namespace dravvel
