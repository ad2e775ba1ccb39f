/*
 * Turns JSON text into an ordered Json tree and back without recursion, and reads typed values out
 * of such a tree. parseJson feeds the parser's events to a DocumentBuilder, which keeps the open
 * containers on an explicit stack and hands each finished one to its parent until only the root
 * remains. compactJson walks a tree with a similar stack of its own. The typed readers go through
 * field, so a missing key or a wrong type gives an empty result instead of an exception.
 */
#include "base/json.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

namespace {

using Serializer = nlohmann::detail::serializer<Json>;

// Builds the document from parser events. Members of an object are gathered
// in a vector that moves its elements and become the object once complete,
// so no value is ever copied and nothing recurses with the nesting depth.
class DocumentBuilder {
public:
    Json take() { return std::move(_root); }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    // Only the double is kept, not its spelling in the text: 1.50 is written back as 1.5.
    bool number_float(Json::number_float_t value, const std::string &) { return put(Json(value)); }
    // The parser clears its token buffer before reading the next token.
    bool string(std::string &value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string &key)
    {
        // The key waits here for its value; put() moves it out, and the next key event sets it
        // afresh.
        _levels[_depth - 1].key = std::move(key);
        return true;
    }
    bool end_object()
    {
        // The depth drops first, so that put() below attaches the finished object to its parent.
        // The reference stays valid because put() never grows _levels.
        Level &level = _levels[--_depth];
        Json object = Json::object();
        auto &members = object.get_ref<Json::object_t &>();
        // An ordered object is a vector of pairs with const keys, and growing such a vector copies
        // the pairs, values included. Reserving the full count up front prevents that.
        members.reserve(level.members.size());
        // A repeated key keeps its first place and takes the last value.
        std::unordered_map<std::string_view, std::size_t> index;
        // Up to 16 members are searched one by one; larger objects use the hash index, so the work
        // does not grow with the square of their size. The index views the key strings in
        // level.members, so those are copied into the object below, not moved.
        const bool indexed = level.members.size() > 16;
        for (auto &[key, value] : level.members) {
            // A position equal to the current size means a new key, which is appended; a smaller
            // one means a repeat, whose value is replaced. {"a":1,"b":2,"a":3} becomes
            // {"a":3,"b":2}.
            std::size_t at = members.size();
            if (indexed) {
                at = index.try_emplace(key, members.size()).first->second;
            } else {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (members.begin()[std::ptrdiff_t(i)].first == key) {
                        at = i;
                        break;
                    }
                }
            }
            if (at < members.size())
                members.begin()[std::ptrdiff_t(at)].second = std::move(value);
            else
                members.emplace_back(key, std::move(value));
        }
        level.members.clear();
        return put(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array()
    {
        Level &level = _levels[--_depth];
        Json array = Json::array();
        array.get_ref<Json::array_t &>().swap(level.items);
        level.items.clear();
        return put(std::move(array));
    }

    [[noreturn]] bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error)
    {
        // Throwing ends the parse at the first error, so parseJson has no result of sax_parse to
        // check.
        throw JsonParseError(error.what());
    }

private:
    struct Level {
        bool object = false;
        std::string key;
        Json::array_t items;
        std::vector<std::pair<std::string, Json>> members;
    };

    bool open(bool object)
    {
        // Tested before the level is added: with a limit of 256, the 256th nested container opens
        // and the 257th throws.
        if (_depth >= kMaxJsonDepth)
            throw JsonParseError("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        if (_depth == _levels.size())
            _levels.emplace_back();
        _levels[_depth++].object = object;
        return true;
    }

    bool put(Json value)
    {
        // With no container open, the value is the whole document.
        if (_depth == 0) {
            _root = std::move(value);
            return true;
        }
        Level &level = _levels[_depth - 1];
        if (level.object)
            level.members.emplace_back(std::move(level.key), std::move(value));
        else
            level.items.push_back(std::move(value));
        return true;
    }

    // Levels stay allocated when closed, to be reused by the next container
    // at the same depth.
    std::vector<Level> _levels;
    std::size_t _depth = 0;
    Json _root;
};

// Writes a quoted key. Printable ASCII without a quote or backslash needs no escaping and is
// appended directly; anything else goes through the serializer, which escapes it and checks its
// UTF-8.
void appendKey(std::string &out, Serializer &serializer, const std::string &key)
{
    bool plain = true;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += '"';
        out += key;
        out += '"';
    } else {
        serializer.dump(Json(key), false, false, 0);
    }
}

} // namespace

Json parseJson(std::string_view text)
{
    DocumentBuilder builder;
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.take();
}

std::string compactJson(const Json &value)
{
    std::string out;
    // The serializer writes into the same string that the code below appends to, so the pieces
    // land in order. In strict mode, text that is not valid UTF-8 makes it throw.
    Serializer serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                          nlohmann::detail::error_handler_t::strict);

    struct Frame {
        const Json *container;
        Json::const_iterator next;
        bool first;
    };
    std::vector<Frame> open;

    // Writes a scalar or an empty container whole; opens any other container.
    auto begin = [&](const Json &item) {
        if (item.is_object() && !item.empty()) {
            out += '{';
            open.push_back({&item, item.cbegin(), true});
        } else if (item.is_array() && !item.empty()) {
            out += '[';
            open.push_back({&item, item.cbegin(), true});
        } else {
            serializer.dump(item, false, false, 0);
        }
    };

    begin(value);
    // The top frame is the innermost open container. For {"a":[1,2]} the object's frame writes the
    // key, the array's frame goes on top and writes 1,2 and its bracket, then the object's frame
    // resumes and closes.
    while (!open.empty()) {
        Frame &frame = open.back();
        if (frame.next == frame.container->cend()) {
            out += frame.container->is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (!frame.first)
            out += ',';
        frame.first = false;
        if (frame.container->is_object()) {
            appendKey(out, serializer, frame.next.key());
            out += ':';
        }
        const Json &item = *frame.next;
        // Advanced before the child is opened, so this container resumes at the following element
        // once the child's frame is popped.
        ++frame.next;
        begin(item); // may grow the stack: `frame` is not used after this
    }
    return out;
}

// The pointer leads into `object` and holds only while that value lives and is not changed.
const Json *field(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> textField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_ref<const std::string &>());
}

std::optional<bool> boolField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> intField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    // is_number_integer() is true for unsigned values too, and the parser stores non-negative
    // integers as unsigned. Those above the qint64 range are clamped: 18446744073709551615 reads
    // as 9223372036854775807.
    if (v->is_number_integer())
        return v->is_number_unsigned() ? static_cast<qint64>(std::min<std::uint64_t>(
                                             v->get<std::uint64_t>(), std::numeric_limits<qint64>::max()))
                                       : v->get<qint64>();
    const double d = std::trunc(v->get<double>());
    if (!std::isfinite(d))
        return std::nullopt;
    // Casting a double outside the qint64 range is undefined, so values from 9.2e18 on, just below
    // the limit of about 9.223e18, saturate instead. Smaller ones lose their fraction: -2.9 reads
    // as -2.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

const Json &objectField(const Json &object, const char *key)
{
    static const Json empty = Json::object();
    const Json *v = field(object, key);
    // Both branches are const lvalues, so the reference is bound without making a temporary copy.
    return v && v->is_object() ? *v : empty;
}

const Json &listField(const Json &object, const char *key)
{
    static const Json empty = Json::array();
    const Json *v = field(object, key);
    return v && v->is_array() ? *v : empty;
}

QString toQString(const std::string &utf8)
{
    // Passing the length keeps any zero bytes inside the text, where a plain C string would end.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace qv
