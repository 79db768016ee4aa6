// The INI reader of the settings and registry files on any bytes. What it reads must
// write back in a form that reads as the same store.
#include "FuzzSupport.h"

#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini;
    ini.parse(fuzzsupport::bytes(data, size));
    const QByteArray written = ini.serialize();
    for (const QString &section : ini.sectionNames()) {
        for (const QString &key : ini.keys(section))
            fuzzsupport::check(ini.value(section, key).has_value(), "every listed key has a value");
    }
    IniFile again;
    again.parse(written);
    fuzzsupport::check(again.serialize() == written, "a written store reads back as itself");
    fuzzsupport::check(again.sectionNames() == ini.sectionNames(), "sections survive a save");
    return 0;
}
