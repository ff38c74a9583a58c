/*
 * Creates the options dialog once under its owner, shows it on request, and deletes it on
 * destruction only while the guarded pointer still holds it.
 */
#include "rendering/SurfaceAnalyzer.h"

namespace dravvel {

SurfaceAnalyzer::~SurfaceAnalyzer()
{
    if (m_dialog) delete m_dialog.data();
}

void SurfaceAnalyzer::CreateDialog(QWidget* owner)
{
    if (!m_dialog) m_dialog = new CSurfaceAnalyzerDialog(owner, this);
}

bool SurfaceAnalyzer::ShowDialog()
{
    if (!m_dialog) return false;
    m_dialog->ShowDialog();
    return true;
}

}  // namespace dravvel
