#pragma once

#include "IdleTimeSource.h"

// The idle-time helper library loaded with the system's dynamic loader. Callers check
// the file before they hand it here: this class loads whatever path it is given.
class IdleLibrary : public IdleTimeSource
{
public:
    IdleLibrary() = default;
    ~IdleLibrary() override;
    IdleLibrary(const IdleLibrary &) = delete;
    IdleLibrary &operator=(const IdleLibrary &) = delete;

    LoadResult load(const QString &path) override;
    void unload() override;
    bool isLoaded() const override { return m_handle != nullptr; }
    quint32 GetIdleTime() override;

private:
    using IntFunction = qint32 (*)();
    using IdleFunction = quint32 (*)();

    void *m_handle = nullptr;
    IntFunction m_init = nullptr;
    IdleFunction m_getIdleTime = nullptr;
    IntFunction m_terminate = nullptr;
};
