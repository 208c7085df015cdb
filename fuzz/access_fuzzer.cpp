// libFuzzer target: any bytes as a whole database file. Reading must end in
// rows or an AccessError, never a crash, hang or other exception.

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quarrow;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto database = Database::openBytes(bytes, QStringLiteral("fuzz.mdb"));
        for (const TableEntry &table : database->tables()) {
            try {
                auto cursor = database->openTable(table.name);
                for (; !cursor->eof(); cursor->moveNext())
                    for (int i = 0; i < cursor->fieldCount(); ++i)
                        cursor->text(i);
            } catch (const AccessError &) {
            }
        }
    } catch (const AccessError &) {
    }
    return 0;
}
