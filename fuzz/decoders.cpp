// The wire and file decoders on any bytes: the line-wrapped Base64 of file chunks, the
// scrambler of datagram texts and the Blowfish envelope with its Base64. Each must
// refuse or decode without fault, and what is encoded must decode back.
#include "FuzzSupport.h"

#include "Windows1252.h"
#include "clsBlowfish.h"
#include "mdlCipher.h"
#include "mdlEnc64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    const QByteArray input = fuzzsupport::bytes(data, size);
    // The first line is the key, the rest the text.
    const qsizetype newline = input.indexOf('\n');
    const QByteArray key = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray text = newline < 0 ? input : input.mid(newline + 1);

    QByteArray decoded;
    mdlEnc64::DecodeError error;
    mdlEnc64::MyDecode(text, &decoded, &error);
    QString decodedText;
    mdlEnc64::MyDecode(Windows1252::toUnicode(text), &decodedText);
    QByteArray again;
    check(mdlEnc64::MyDecode(mdlEnc64::MyEncode(text), &again) && again == text, "Base64 round trip");

    const QByteArray plain = mdlCipher::DecryptText(key, text);
    check(plain.size() == text.size(), "the scrambler keeps the length");
    check(mdlCipher::EncryptText(key, plain) == text, "scrambling undoes unscrambling");
    mdlCipher::DecryptText(Windows1252::toUnicode(key), Windows1252::toUnicode(text));

    clsBlowfish cipher;
    const QString keyText = Windows1252::toUnicode(key);
    const QString cipherText = Windows1252::toUnicode(text);
    cipher.DecryptString(cipherText, keyText, true);
    cipher.DecryptString(cipherText, keyText, false);
    bool ok = false;
    cipher.DecodeArray64(cipherText, &ok);
    cipher.Decode64(cipherText);
    QByteArray block = text;
    cipher.DecryptByte(block, keyText);
    // Two fresh objects with the same key are in the same key state.
    clsBlowfish sealer;
    clsBlowfish opener;
    QByteArray sealed = text;
    sealer.EncryptByte(sealed, keyText);
    if (!sealed.isEmpty()) {
        opener.DecryptByte(sealed, keyText);
        check(sealed == text, "Blowfish envelope round trip");
    }
    return 0;
}
