#pragma once

#include <QString>

// Where the automatic away learns how long the user has not touched keyboard or mouse:
// the idle-time helper library of the program folder. Tests put a fake in its place.
class IdleTimeSource
{
public:
    enum class LoadResult {
        Loaded,           // the library is loaded and its Init answered that it measures
        NotLoadable,      // the file could not be loaded, or one of its functions is missing
        NothingToMeasure, // the library loaded, but Init found no source of idle time
    };

    virtual ~IdleTimeSource() = default;

    // Loads the library file at path, finds Init, GetIdleTime and Terminate and calls
    // Init. On any failure nothing stays loaded.
    virtual LoadResult load(const QString &path) = 0;
    // Terminate, then unloads; nothing when nothing is loaded.
    virtual void unload() = 0;
    virtual bool isLoaded() const = 0;
    // The whole seconds since the last input; 0 when nothing is loaded.
    virtual quint32 GetIdleTime() = 0;
};
