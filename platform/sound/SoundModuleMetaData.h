#pragma once

#include "SoundModuleAbi.h"

#include <QObject>

// The sound module's plugin metadata: its IID and the interface it was built against
// (VarloSoundModule.json), which the program reads from the file before it loads the
// module. It carries the metadata only; the program never makes one.
class SoundModuleMetaData : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VarloSoundModule_iid FILE "VarloSoundModule.json")
};
