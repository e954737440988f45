/*
 * CJson is one tree node: a kind tag plus a slot for each kind, of which only the slot matching
 * kind is filled. Parse walks the text with a single cursor shared by reference; Value dispatches
 * on the first non-space character and recurses for objects and arrays, while Space, Expect and
 * Str move the same index forward, so each call resumes where the last one stopped. The two
 * operator[] overloads are the only readers, and they throw rather than return a default, so a
 * missing member fails the test that asked for it.
 */
#pragma once

// A small strict JSON reader for checking the truth files: objects, arrays,
// strings (with \" \\ \uXXXX below 0x80), numbers, true, false, null.
// Throws std::runtime_error on anything malformed.

#include <charconv>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct CJson
{
    // kind decides which of b, number, text, items or members holds meaning; the other fields keep
    // their defaults.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double number = 0.0;
    std::string text;
    std::vector<CJson> items;
    std::map<std::string, CJson> members;

    const CJson& operator[](const std::string& key) const
    {
        // The lookup runs before the kind check; a non-object has empty members, so it fails the
        // lookup and throws the same error.
        const auto it = members.find(key);
        if (kind != Object || it == members.end())
            throw std::runtime_error("no member " + key);
        return it->second;
    }
    const CJson& operator[](size_t i) const
    {
        if (kind != Array || i >= items.size())
            throw std::runtime_error("no item " + std::to_string(i));
        return items[i];
    }

    static CJson Parse(const std::string& s)
    {
        size_t pos = 0;
        CJson v = Value(s, pos);
        // After the value only whitespace may remain: for "{} x" the value ends at 2, Space moves
        // to 3, and 3 differs from the size 4, so "trailing text at 3" is thrown.
        Space(s, pos);
        if (pos != s.size())
            throw std::runtime_error("trailing text at " + std::to_string(pos));
        return v;
    }

private:
    static void Space(const std::string& s, size_t& p)
    {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t'))
            ++p;
    }
    static void Expect(const std::string& s, size_t& p, char c)
    {
        // Expect skips leading whitespace itself, so callers need not call Space before it.
        Space(s, p);
        if (p >= s.size() || s[p] != c)
            throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(p));
        ++p;
    }
    static std::string Str(const std::string& s, size_t& p)
    {
        Expect(s, p, '"');
        std::string out;
        // Stops at the first unescaped quote; if the text ends first, the closing Expect throws.
        while (p < s.size() && s[p] != '"') {
            if (static_cast<unsigned char>(s[p]) < 0x20)
                throw std::runtime_error("control character in string");
            if (s[p] == '\\') {
                ++p;
                if (p >= s.size())
                    break;
                if (s[p] == 'u') {
                    const unsigned cp = std::stoul(s.substr(p + 1, 4), nullptr, 16);
                    if (cp >= 0x80)
                        throw std::runtime_error("unsupported escape");
                    out += static_cast<char>(cp);
                    // p still points at the u, so adding 5 skips it and the four hex digits.
                    p += 5;
                    continue;
                }
                out += s[p++];
                continue;
            }
            out += s[p++];
        }
        Expect(s, p, '"');
        return out;
    }
    static CJson Value(const std::string& s, size_t& p)
    {
        Space(s, p);
        if (p >= s.size())
            throw std::runtime_error("unexpected end");
        CJson v;
        const char c = s[p];
        if (c == '{') {
            v.kind = Object;
            ++p;
            Space(s, p);
            if (p < s.size() && s[p] == '}') {
                ++p;
                return v;
            }
            for (;;) {
                const std::string key = Str(s, p);
                Expect(s, p, ':');
                // A key that appears twice keeps the later value.
                v.members[key] = Value(s, p);
                Space(s, p);
                if (p < s.size() && s[p] == ',') {
                    ++p;
                    continue;
                }
                Expect(s, p, '}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Array;
            ++p;
            Space(s, p);
            if (p < s.size() && s[p] == ']') {
                ++p;
                return v;
            }
            for (;;) {
                v.items.push_back(Value(s, p));
                Space(s, p);
                if (p < s.size() && s[p] == ',') {
                    ++p;
                    continue;
                }
                Expect(s, p, ']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = String;
            v.text = Str(s, p);
            return v;
        }
        // The words are tried before numbers; compare is nonzero when fewer characters remain than
        // the word has, so a truncated word falls through to the number parse and throws there.
        for (const char* word : {"true", "false", "null"})
            if (s.compare(p, std::char_traits<char>::length(word), word) == 0) {
                p += std::char_traits<char>::length(word);
                v.kind = word[0] == 'n' ? Null : Bool;
                v.b = word[0] == 't';
                return v;
            }
        v.kind = Number;
        // from_chars reads the longest number starting at p and reports where it stopped, and p
        // moves there; for "-2.5]" p ends on the bracket.
        const auto res = std::from_chars(s.data() + p, s.data() + s.size(), v.number);
        if (res.ec != std::errc())
            throw std::runtime_error("bad value at " + std::to_string(p));
        p = static_cast<size_t>(res.ptr - s.data());
        return v;
    }
};
