/*
 * Builds the surface analyzer's options dialog with one Apply button under id 1050. A click calls
 * the listener's Apply, and only while a listener is set, since m_listener is read at each click.
 */
#include "dialogs/CSurfaceAnalyzerDialog.h"

#include <QAbstractButton>
#include <QVBoxLayout>

CSurfaceAnalyzerDialog::CSurfaceAnalyzerDialog(QWidget* owner, CSurfaceAnalyzerDialogListener* listener)
    : CControlDialog(owner, QStringLiteral("Surface Analyzer Options"), 186, 95), m_listener(listener)
{
    QAbstractButton* apply = AddButton(1050, QStringLiteral("Apply"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(apply);
    connect(apply, &QAbstractButton::clicked, this, [this] {
        if (m_listener) m_listener->Apply();
    });
}
