/*
 * Parses an .hhc sitemap with a small, forgiving scanner. ParseHelpContents walks from one '<' to
 * the next, skipping comments, and hands each tag to ReadTag. ReadTag splits the tag into a
 * lower-case name and attributes whose values pass through DecodeEntities. Nesting depth comes
 * from counting <ul> and </ul>. A topic is an <object type="text/sitemap"> whose <param> tags give
 * its name and page, and it is kept when its </object> arrives.
 */
#include "help/HelpContents.h"

#include <cctype>
#include <cstdlib>

namespace trawlet {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Encodes one code point as UTF-8 in one to four bytes, e.g. 0xE9 as C3 A9. Codes from 0x110000 up
// append nothing.
void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string DecodeEntities(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        // Only a ';' within ten characters of the '&' makes a reference. Otherwise the '&' is kept
        // as text, so "AT&T" survives.
        if (end == std::string_view::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::string entity = Lower(text.substr(i + 1, end - i - 1));
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            // The entity is already lowered, so "&#X41;" and "&#x41;" both give 'A'. strtoul reads
            // digits until the first one that does not fit the base.
            const bool hex = entity[1] == 'x';
            AppendUtf8(out, std::strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
        } else {
            // An unknown name stays exactly as written, from '&' to ';'.
            out += text.substr(i, end - i + 1);
        }
        // Moves to the ';' so that the loop's ++i resumes after it.
        i = end;
    }
    return out;
}

struct Tag {
    std::string name;                                             // lower case, "/ul" for a closing tag
    std::vector<std::pair<std::string, std::string>> attributes;  // names in lower case

    // `wanted` must be lower case to match. The first attribute of that name wins, and a missing
    // one gives "".
    std::string Attribute(const char* wanted) const
    {
        for (const auto& [name, value] : attributes)
            if (name == wanted)
                return value;
        return {};
    }
};

// Reads the tag that starts at `at` (just after '<'); leaves `at` after its '>'.
Tag ReadTag(std::string_view text, std::size_t& at)
{
    Tag tag;
    auto skipBlanks = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    };
    // '/' counts as a name character, so "</UL>" reads as "/ul".
    auto isNameChar = [&](char c) { return !std::isspace(static_cast<unsigned char>(c)) && c != '>' && c != '='; };
    std::size_t start = at;
    while (at < text.size() && isNameChar(text[at]))
        ++at;
    tag.name = Lower(text.substr(start, at - start));
    while (true) {
        skipBlanks();
        if (at >= text.size() || text[at] == '>')
            break;
        start = at;
        while (at < text.size() && isNameChar(text[at]))
            ++at;
        std::string name = Lower(text.substr(start, at - start));
        // Name characters stop only at blanks, '>' and '='. An empty name here therefore means
        // `at` is on an '='.
        if (name.empty()) {
            ++at;  // a stray '=': skip it
            continue;
        }
        skipBlanks();
        std::string value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            skipBlanks();
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                const char quote = text[at++];
                const std::size_t end = text.find(quote, at);
                // An unclosed quote takes the rest of the text as the value.
                const std::size_t stop = end == std::string_view::npos ? text.size() : end;
                value = DecodeEntities(text.substr(at, stop - at));
                at = stop == text.size() ? stop : stop + 1;
            } else {
                start = at;
                while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '>')
                    ++at;
                value = DecodeEntities(text.substr(start, at - start));
            }
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    if (at < text.size())
        ++at;
    return tag;
}

}  // namespace

std::vector<HelpTopic> ParseHelpContents(std::string_view sitemap)
{
    std::vector<HelpTopic> topics;
    int depth = 0;
    bool inTopic = false;
    HelpTopic topic;
    std::size_t at = 0;
    while ((at = sitemap.find('<', at)) != std::string_view::npos) {
        ++at;
        if (sitemap.substr(at, 3) == "!--") {
            const std::size_t end = sitemap.find("-->", at);
            at = end == std::string_view::npos ? sitemap.size() : end + 3;
            continue;
        }
        const Tag tag = ReadTag(sitemap, at);
        if (tag.name == "ul") {
            ++depth;
        } else if (tag.name == "/ul") {
            // A stray </ul> cannot take the depth below zero.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (tag.name == "object" && Lower(tag.Attribute("type")) == "text/sitemap") {
            inTopic = true;
            // The outermost <ul> makes depth 1, so its topics get 0, and an <object> outside any
            // list also gets 0. A new object that opens before the last one closed starts over and
            // drops the unfinished topic.
            topic = HelpTopic{{}, {}, depth > 0 ? depth - 1 : 0};
        } else if (tag.name == "param" && inTopic) {
            const std::string name = Lower(tag.Attribute("name"));
            // Only the first Name param and the first Local param of a topic count.
            if (name == "name" && topic.name.empty())
                topic.name = tag.Attribute("value");
            else if (name == "local" && topic.local.empty())
                topic.local = tag.Attribute("value");
        } else if (tag.name == "/object" && inTopic) {
            inTopic = false;
            // A topic with neither a name nor a page is dropped. One never closed by </object> is
            // never added.
            if (!topic.name.empty() || !topic.local.empty())
                topics.push_back(topic);
        }
    }
    return topics;
}

}  // namespace trawlet
