#pragma once

#include <QString>
#include <QStringView>

#include <string>

namespace quarrow {

// A text that must not outlive its use, such as a database password: its
// characters are kept in one buffer of its own (never shared with a QString)
// and overwritten with zeros when it is destroyed or assigned over. Copies
// are independent and wiped the same way. It has no conversion to QString and
// no stream operator, so that it cannot slip into output by accident.
class SecretText
{
public:
    SecretText() = default;
    explicit SecretText(QStringView text);
    SecretText(const SecretText &other);
    SecretText(SecretText &&other) noexcept;
    SecretText &operator=(const SecretText &other);
    SecretText &operator=(SecretText &&other) noexcept;
    ~SecretText();

    QStringView view() const { return QStringView(mText.data(), qsizetype(mText.size())); }
    bool isEmpty() const { return mText.empty(); }
    bool operator==(const SecretText &other) const { return mText == other.mText; }

    // Overwrites the characters and leaves the text empty.
    void wipe();

private:
    std::u16string mText;
};

// Overwrites `length` bytes at `data` with zeros in a way the compiler may
// not leave out.
void wipeBytes(void *data, size_t length);

} // namespace quarrow
