// The document: holds no scene data (each view owns its scene); it knows its views (as
// widgets: it only closes them) and closes them together.
#pragma once
#include <QObject>
#include <vector>

#include "platform/CommandTarget.h"

class QWidget;

class CDravvelDoc : public QObject, public dravvel::CommandTarget {
    Q_OBJECT
public:
    explicit CDravvelDoc(QObject* parent = nullptr);
    ~CDravvelDoc() override;

    void AddView(QWidget* view);
    void RemoveView(QWidget* view);
    const std::vector<QWidget*>& GetViews() const { return m_views; }

    // Closes every frame showing this document.
    void CloseAllViews();

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommandUI(unsigned id, dravvel::CommandUIState& state) override;

signals:
    // The last view went away: the document is finished.
    void LastViewClosed(CDravvelDoc* document);

private:
    std::vector<QWidget*> m_views;
};
