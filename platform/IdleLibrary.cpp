/*
 * Loads the idle-time helper library through dlopen, resolves its three functions and keeps them
 * only while Init reports a source of idle time; unload calls Terminate before closing the handle.
 * load unloads any earlier library first, so one instance holds at most one library. GetIdleTime
 * answers 0 between an unload and the next successful load.
 */
#include "IdleLibrary.h"

#include <QFile>

#include <dlfcn.h>

IdleLibrary::~IdleLibrary()
{
    unload();
}

IdleTimeSource::LoadResult IdleLibrary::load(const QString &path)
{
    unload();
    // Every symbol is resolved now, and none of them is offered to later libraries.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return LoadResult::NotLoadable;
    const auto init = reinterpret_cast<IntFunction>(dlsym(handle, "Init"));
    const auto getIdleTime = reinterpret_cast<IdleFunction>(dlsym(handle, "GetIdleTime"));
    const auto terminate = reinterpret_cast<IntFunction>(dlsym(handle, "Terminate"));
    if (!init || !getIdleTime || !terminate) {
        dlclose(handle);
        return LoadResult::NotLoadable;
    }
    // Terminate runs after a failed Init too, before the handle is closed.
    if (init() == 0) {
        terminate();
        dlclose(handle);
        return LoadResult::NothingToMeasure;
    }
    m_handle = handle;
    m_init = init;
    m_getIdleTime = getIdleTime;
    m_terminate = terminate;
    return LoadResult::Loaded;
}

void IdleLibrary::unload()
{
    if (!m_handle)
        return;
    // m_terminate is set whenever m_handle is, so the call is valid here.
    m_terminate();
    dlclose(m_handle);
    m_handle = nullptr;
    m_init = nullptr;
    m_getIdleTime = nullptr;
    m_terminate = nullptr;
}

quint32 IdleLibrary::GetIdleTime()
{
    return m_getIdleTime ? m_getIdleTime() : 0;
}
