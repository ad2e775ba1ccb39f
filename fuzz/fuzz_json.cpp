// Any text as a backend answer, read on a 256 KiB stack (smaller than any
// thread the app runs on): the reader either refuses it or gives a value
// that compactJson writes exactly as the library's own writer does, and
// that reads back to the same value. Deep text must be refused, not crash.
#include "base/json.h"

#include "small_stack.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    qv::Json value;
    try {
        value = qv::parseJson(text);
    } catch (const qv::JsonParseError &) {
        return;
    }
    std::string written;
    try {
        written = qv::compactJson(value);
    } catch (const nlohmann::json::exception &) {
        return; // invalid UTF-8 inside a string: refused by both writers
    }
    // The reference writer recurses per level; the depth cap keeps it safe.
    if (written != value.dump())
        std::abort();
    const qv::Json again = qv::parseJson(written);
    if (again != value || qv::compactJson(again) != written)
        std::abort();
    // A copy recurses per level too: it must fit the small stack.
    const qv::Json copy = value;
    if (copy != value)
        std::abort();
    // The readers never fail, whatever the shape.
    (void)qv::objectField(value, "subscription");
    (void)qv::listField(value, "countries");
    (void)qv::textField(value, "message");
    (void)qv::intField(value, "days_left");
    (void)qv::boolField(value, "ok");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::onSmallStack(check, data, size);
    return 0;
}
