#pragma once

#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarrow {

// Turns stored text into UTF-16. Jet 4 and ACE keep UCS-2, optionally in the
// "Unicode compression" form; Jet 3 keeps single- or double-byte text in the
// code page of the machine that wrote it.
class TextCodec
{
public:
    // `codePage` is the Windows code page of Jet 3 text (ignored for Jet 4).
    // An unknown code page falls back to Windows-1252.
    TextCodec(bool jet3, uint16_t codePage);

    // Appends the text of `length` stored bytes to `out`.
    void append(const uint8_t *data, size_t length, QString &out) const;

    uint16_t codePage() const { return mCodePage; }

private:
    void appendJet3(const uint8_t *data, size_t length, QString &out) const;

    bool mJet3;
    uint16_t mCodePage;
    char16_t mSingleByte[256];
    // Set for double-byte code pages (Chinese, Japanese, Korean).
    std::unique_ptr<QStringDecoder> mDecoder;
};

// Appends Jet 4 text (plain UCS-2LE, or compressed when it starts FF FE).
void appendJet4Text(const uint8_t *data, size_t length, QString &out);

} // namespace quarrow
