// The reader of the message drafts file on any bytes. What it takes must write back in
// a form that reads as the same drafts.
#include "FuzzSupport.h"

#include "MessageDrafts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MessageDrafts drafts([] { return QString(); });
    if (!drafts.read(fuzzsupport::bytes(data, size)))
        return 0;
    const QByteArray written = drafts.written();
    MessageDrafts again([] { return QString(); });
    fuzzsupport::check(again.read(written), "written drafts read back");
    fuzzsupport::check(again.written() == written, "drafts survive a save");
    return 0;
}
