// Objects that exist once per 3D view and are found through the view, typically the
// current one (the scene manager is kept this way). An entry is deleted when its view is
// destroyed, so nothing outlives the managers it was wired to.
#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include "shell/CStandard3DView.h"

template <class T>
class PerViewRegistry {
public:
    using Factory = std::function<std::unique_ptr<T>(CStandard3DView*)>;

    explicit PerViewRegistry(Factory factory) : m_factory(std::move(factory)) {}
    ~PerViewRegistry()
    {
        for (auto& [view, entry] : m_entries) QObject::disconnect(entry.connection);
    }
    PerViewRegistry(const PerViewRegistry&) = delete;
    PerViewRegistry& operator=(const PerViewRegistry&) = delete;

    // The view's object, made on first request; null for a null view. The object's
    // destructor runs when the view is destroyed and must not use the view any more.
    T* Get(CStandard3DView* view)
    {
        if (!view) return nullptr;
        auto it = m_entries.find(view);
        if (it != m_entries.end()) return it->second.object.get();
        Entry entry;
        entry.object = m_factory(view);
        if (!entry.object) return nullptr;
        entry.connection = QObject::connect(view, &QObject::destroyed, [this, view]() { m_entries.erase(view); });
        T* object = entry.object.get();
        m_entries.emplace(view, std::move(entry));
        return object;
    }
    T* GetCurrent() { return Get(CStandard3DView::GetCurrentView()); }
    T* Find(CStandard3DView* view) const
    {
        auto it = m_entries.find(view);
        return it == m_entries.end() ? nullptr : it->second.object.get();
    }
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        std::unique_ptr<T> object;
        QMetaObject::Connection connection;
    };
    Factory m_factory;
    std::map<CStandard3DView*, Entry> m_entries;
};
