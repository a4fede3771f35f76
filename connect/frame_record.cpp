#include "connect/frame_record.h"

#include <stdexcept>

#include "mswin/path.h"
#include "xml/archive.h"

void StoredPath::Set(const std::string& target, const std::string& base)
{
    if (base.empty() || !mswin::same_drive(base, target)) {
        absolute = true;
        text = target;
    } else {
        absolute = false;
        text = mswin::relative_path(target, base);
    }
}

std::string StoredPath::Resolve(const std::string& base) const
{
    if (absolute) {
        if (!mswin::path_exists(text))
            throw std::runtime_error("path does not exist - " + text);
        return text;
    }
    if (base.empty())
        throw std::runtime_error("absolute path expected");
    std::string result = mswin::absolute_path(text, base);
    if (!mswin::path_exists(result))
        throw std::runtime_error("path does not exist - " + result + "\n(base path is " + base +
                                 ", relative path is " + text + ")");
    return result;
}

FrameRecord::FrameRecord(std::vector<std::string>* frame_files, const std::string& document_file_name)
    : files(frame_files), base(mswin::directory_of(document_file_name))
{
}

XmlArchive& stored_path_xml(XmlArchive& ar, StoredPath& path)
{
    serialize_attribute(ar, "path", path.text, std::string());
    if (ar.loading)
        path.absolute = ar.current.read_checked_or<bool>("abs", false);
    else if (path.absolute)
        ar.current.write_attribute("abs", true);
    return ar;
}

XmlArchive& frames_xml(XmlArchive& ar, FrameRecord& record)
{
    std::vector<std::string>& files = *record.files;
    if (!ar.loading) {
        if (files.empty())
            return ar;
        const std::string directory = mswin::directory_of(files.front());
        StoredPath stored_directory;
        stored_directory.Set(directory, record.base);
        stored_path_xml(ar, stored_directory);
        std::vector<StoredPath> frames(files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            frames[i].Set(files[i], directory);
        serialize_children(ar, "Frame", frames);
        return ar;
    }

    StoredPath stored_directory;
    stored_path_xml(ar, stored_directory);
    if (record.base.empty() && stored_directory.text.empty())
        return ar;
    const std::string directory = stored_directory.Resolve(record.base);
    std::vector<StoredPath> frames;
    serialize_children(ar, "Frame", frames);
    std::vector<std::string> resolved;
    resolved.reserve(frames.size());
    for (const StoredPath& frame : frames) {
        resolved.push_back(frame.Resolve(directory));
        // A folder, a FIFO or a device named as a frame would be read as
        // footage later, and a FIFO would block that reading for ever.
        if (!mswin::file_exists(resolved.back()))
            throw std::runtime_error("path is not a file - " + resolved.back());
    }
    files = std::move(resolved);
    return ar;
}

void serialize_fields(XmlArchive& ar, StoredPath& path) { stored_path_xml(ar, path); }

void serialize_fields(XmlArchive& ar, FrameRecord& record) { frames_xml(ar, record); }
