// The writer: the declaration, then one element per line, indented by two
// spaces per level, attributes in name order, childless elements in the
// short form.

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "xml/spirit/element.h"
#include "xml/spirit/spirit.h"

namespace xml {
namespace {

using detail::element;

// Collects the text in a buffer and hands it to the stream in large pieces;
// character-by-character stream output would dominate the time for big
// documents.
class text_sink {
public:
    explicit text_sink(std::ostream& out) : out_(out) { buffer_.reserve(capacity); }
    ~text_sink() = default;
    text_sink(const text_sink&) = delete;
    text_sink& operator=(const text_sink&) = delete;

    void put(const char* text, std::size_t size)
    {
        buffer_.append(text, size);
        if (buffer_.size() >= capacity)
            flush();
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    void put(char c) { put(&c, 1); }
    void indent(std::size_t depth) { buffer_.append(2 * depth, ' '); }

    // Only the double quote, the ampersand and the less-than sign are
    // escaped; every other byte (line ends and tabs among them) goes out as
    // it is, and the reader gives it back unchanged.
    void put_value(const std::string& value)
    {
        std::size_t run = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char* escaped = nullptr;
            std::size_t length = 0;
            switch (value[i]) {
            case '"': escaped = "&quot;"; length = 6; break;
            case '&': escaped = "&amp;"; length = 5; break;
            case '<': escaped = "&lt;"; length = 4; break;
            default: continue;
            }
            put(value.data() + run, i - run);
            put(escaped, length);
            run = i + 1;
        }
        put(value.data() + run, value.size() - run);
    }

    void flush()
    {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    static constexpr std::size_t capacity = 64 * 1024;
    std::ostream& out_;
    std::string buffer_;
};

void write_start(text_sink& sink, const element& e, std::size_t depth)
{
    sink.indent(depth);
    sink.put('<');
    sink.put(e.name);
    for (const auto& [name, value] : e.attributes) {
        sink.put(' ');
        sink.put(name);
        sink.put("=\"", 2);
        sink.put_value(value);
        sink.put('"');
    }
    if (e.children.empty())
        sink.put("/>\n", 3);
    else
        sink.put(">\n", 2);
}

void write_end(text_sink& sink, const element& e, std::size_t depth)
{
    sink.indent(depth);
    sink.put("</", 2);
    sink.put(e.name);
    sink.put(">\n", 2);
}

// Walks the tree with an explicit stack: trees built in code may be far deeper
// than the call stack would allow.
void write_tree(text_sink& sink, const element& root)
{
    struct frame {
        const element* e;
        std::size_t next_child;
    };
    std::vector<frame> open;
    write_start(sink, root, 0);
    if (!root.children.empty())
        open.push_back({&root, 0});
    while (!open.empty()) {
        frame& top = open.back();
        if (top.next_child == top.e->children.size()) {
            write_end(sink, *top.e, open.size() - 1);
            open.pop_back();
            continue;
        }
        const element& child = *top.e->children[top.next_child++];
        write_start(sink, child, open.size());
        if (!child.children.empty())
            open.push_back({&child, 0});
    }
}

} // namespace

void spirit::write(std::ostream& out) const
{
    text_sink sink(out);
    sink.put("<?xml version=\"1.0\" ?>\n");
    if (root_ != nullptr)
        write_tree(sink, *root_);
    sink.flush();
}

void spirit::write(const std::string& file_name) const
{
    std::ofstream file;
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open(file_name, std::ios::out | std::ios::binary | std::ios::trunc);
    write(file);
    file.close();
}

} // namespace xml
