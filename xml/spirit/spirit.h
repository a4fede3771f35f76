#pragma once
// Markloom: an XML document held in memory as a tree of elements (a name,
// attributes in ascending name order, child elements in document order), with
// its reader and writer.
//
// Code outside the library never sees the element records: it reaches them
// through the abstract element interface xml::document and opaque ids, most
// often by way of the xml::node handle, which is built over the same interface
// for other trees too (the settings key tree).
//
// Nothing here is locked: a document, its ids and its iterators are used by one
// thread at a time; separate documents may be used on separate threads at once.

#include <cstddef>
#include <exception>
#include <iosfwd>
#include <string>

// Symbols that users of the shared library link against. Everything else in
// the library stays hidden.
#define MARKLOOM_EXPORT __attribute__((visibility("default")))

namespace xml {

class node; // the handle over xml::document, declared by the node layer

// Names one element of a document; null names none. For xml::spirit it is the
// element record's address; other implementations may hand out records of
// their own, opened by duplicate and closed by release.
using node_id = void*;

// Walks the attribute names of one element in ascending byte order.
// Call first once; then, while !at_end(), current and next. The caller owns
// the iterator and deletes it through the virtual destructor.
class MARKLOOM_EXPORT name_iterator {
public:
    virtual ~name_iterator() = default;
    virtual void first() = 0;
    virtual std::string current() const = 0;
    virtual void next() = 0;
    virtual bool at_end() const = 0;
};

// Walks child elements, in document order. Same calling order and ownership
// as name_iterator.
class MARKLOOM_EXPORT node_iterator {
public:
    virtual ~node_iterator() = default;
    virtual void first() = 0;
    virtual node_id current() const = 0;
    virtual void next() = 0;
    virtual bool at_end() const = 0;
};

// The element interface. Each operation acts only on the element that its id
// names; ids other than for duplicate, release and is_null must not be null.
// No virtual destructor: every implementation is created and destroyed as its
// own class.
class MARKLOOM_EXPORT document {
public:
    // An id for the same element, owned by the caller.
    virtual node_id duplicate(node_id id) = 0;
    // Gives back an id the caller owns.
    virtual void release(node_id id) = 0;
    virtual bool is_null(node_id id) = 0;
    virtual std::string name(node_id id) = 0;
    // A new iterator over the element's attribute names; the caller owns it.
    virtual name_iterator* attributes(node_id id) = 0;
    // False (value untouched) when absent; otherwise value becomes a copy.
    virtual bool get_attribute(node_id id, const std::string& name, std::string& value) = 0;
    // Replaces an existing value; a new name must pass the name check
    // (xml::invalid_name, nothing added).
    virtual void set_attribute(node_id id, const std::string& name, const std::string& value) = 0;
    // A new iterator over all children; the caller owns it.
    virtual node_iterator* children(node_id id) = 0;
    // A new iterator over the children of one name (compared byte by byte).
    virtual node_iterator* children_named(node_id id, const std::string& name) = 0;
    // Appends a new empty element as the last child and returns its id
    // (xml::invalid_name on a bad name, the parent unchanged).
    virtual node_id append_child(node_id id, const std::string& name) = 0;
    // Removes all attributes and/or deletes all children with their subtrees.
    virtual void clear(node_id id, bool attributes, bool children) = 0;
    // Deletes the element with its subtree and unlinks it from its parent.
    // The element must not be the root.
    virtual void remove(node_id id) = 0;

protected:
    document() = default;
    document(const document&) = default;
    document& operator=(const document&) = default;
    ~document() = default;
};

// Everything the XML layer throws derives from this; its text is the standard
// exception's.
class MARKLOOM_EXPORT exception : public std::exception {
public:
    exception() noexcept = default;
    exception(const exception&) noexcept = default;
    exception& operator=(const exception&) noexcept = default;
    ~exception() override;
};

// "tag or attribute name is invalid"
class MARKLOOM_EXPORT invalid_name : public exception {
public:
    ~invalid_name() override;
    const char* what() const noexcept override;
};

// "stream parse error"
class MARKLOOM_EXPORT stream_parse_error : public exception {
public:
    ~stream_parse_error() override;
    const char* what() const noexcept override;
};

// "document too large": the tree the text describes would take more memory
// than a parse is allowed (spirit::parse). Derives from stream_parse_error,
// so whoever handles a text that does not read handles this one too.
class MARKLOOM_EXPORT document_too_large : public stream_parse_error {
public:
    ~document_too_large() override;
    const char* what() const noexcept override;
};

namespace detail {
struct element;
}

// The XML document. Exclusively owns its tree; neither copied nor assigned.
// Final, so that deleting it as its own class is the whole of it.
class MARKLOOM_EXPORT spirit final : public document {
public:
    spirit() noexcept;
    ~spirit();
    spirit(const spirit&) = delete;
    spirit& operator=(const spirit&) = delete;

    // Deletes the whole tree; the document is empty.
    void clear();
    // Replaces the tree by a lone root of that name. A name that fails the
    // check throws xml::invalid_name and leaves the document empty.
    void create(const std::string& name);

    // A handle to the root (a null handle on an empty document). The handle
    // is built here in the caller from xml::node's inline constructor
    // (document pointer, id), so the library needs none of the node code.
    template <class Node = node>
    Node root()
    {
        return Node(static_cast<document*>(this), root_id());
    }
    // The root's id; null on an empty document.
    node_id root_id() const noexcept;

    // The memory a parse may give its tree unless told otherwise. The tree
    // costs tens of bytes for each byte of markup (an element record, its
    // name, its place in the parent's list), so a text of a few megabytes can
    // ask for gigabytes; a text from a socket or a file must be refused long
    // before the machine runs out.
    static constexpr std::size_t default_memory_limit = std::size_t(256) << 20;

    // Replaces the tree by the one the text describes. On failure
    // (xml::stream_parse_error) the document keeps the elements read so far;
    // a tree that would outgrow memory_limit bytes ends the parse with
    // xml::document_too_large.
    void parse(const std::string& text);
    void parse(const std::string& text, std::size_t memory_limit);
    // Reads the whole file (binary) and parses it. A file that cannot be
    // opened or read, that is not a regular file (a FIFO, a device) or that
    // is larger than the memory limit throws std::ios_base::failure naming
    // the file and the fault, and leaves the tree as it was.
    void read(const std::string& file_name);

    // Writes the declaration and the tree, one element per line, indented by
    // two spaces per level. An empty document gives the declaration alone.
    void write(std::ostream& out) const;
    // Creates or truncates the file (binary) and writes to it; stream
    // failures throw std::ios_base::failure.
    void write(const std::string& file_name) const;

    // The element interface.
    node_id duplicate(node_id id) override;
    void release(node_id id) override;
    bool is_null(node_id id) override;
    std::string name(node_id id) override;
    name_iterator* attributes(node_id id) override;
    bool get_attribute(node_id id, const std::string& name, std::string& value) override;
    void set_attribute(node_id id, const std::string& name, const std::string& value) override;
    node_iterator* children(node_id id) override;
    node_iterator* children_named(node_id id, const std::string& name) override;
    node_id append_child(node_id id, const std::string& name) override;
    void clear(node_id id, bool attributes, bool children) override;
    void remove(node_id id) override;

private:
    detail::element* root_;
};

} // namespace xml
