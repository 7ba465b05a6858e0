/*
 * Unpacks a gzip'd tar held in memory into named files. The whole archive is inflated first, under
 * a byte limit, and then walked in 512-byte blocks: a header, its data, padding, the next header.
 * A long name arrives in a record of its own and is kept until the next ordinary header takes it.
 * Files already added to the output stay there when a later header turns out to be truncated.
 */
#include "Sources.h"

#include <zlib.h>

#include <cstring>

namespace velmo::engine {

namespace {

bool gunzip(const std::string& in, std::string& out, size_t maxBytes, std::string* error)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // wrapper.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
        if (error)
            *error = "inflate init";
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = uInt(in.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            if (error)
                *error = "broken gzip data";
            return false;
        }
        out.append(buf, sizeof buf - zs.avail_out);
        // The limit is tested after each chunk, so the output can pass maxBytes by at most one 64
        // KB buffer before the call fails.
        if (out.size() > maxBytes) {
            inflateEnd(&zs);
            if (error)
                *error = "archive too large";
            return false;
        }
        // All input is used and inflate still left room in the buffer, so nothing more is pending
        // and the end mark is missing. A full buffer proves nothing yet: zlib may hold more
        // output, and the loop goes round again.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            if (error)
                *error = "truncated gzip data";
            return false;
        }
    }
    inflateEnd(&zs);
    return true;
}

// Tar numbers are octal text ended by NUL or the field's width: "00000001750" gives 1000. Spaces
// are skipped, and another character ends the number.
long long octal(const char* p, size_t n)
{
    long long v = 0;
    for (size_t i = 0; i < n && p[i]; ++i) {
        if (p[i] == ' ')
            continue;
        if (p[i] < '0' || p[i] > '7')
            break;
        v = v * 8 + (p[i] - '0');
    }
    return v;
}

// A field that fills its whole width has no closing NUL, hence the bounded length.
std::string field(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

// "path=..." from a pax extended header.
std::string paxPath(const std::string& data)
{
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t space = data.find(' ', pos);
        if (space == std::string::npos)
            break;
        // A record is "length key=value" and a newline, where length counts the entire record with
        // its own digits: "16 path=src/a.c" plus the newline is 16 bytes, and 12 of them are kept
        // below.
        const long long len = std::atoll(data.c_str() + pos);
        if (len <= 0 || pos + size_t(len) > data.size())
            break;
        const std::string rec = data.substr(space + 1, size_t(len) - (space + 1 - pos) - 1);
        if (rec.rfind("path=", 0) == 0)
            return rec.substr(5);
        pos += size_t(len);
    }
    return {};
}

} // namespace

bool readTarGz(const std::string& gz, std::vector<TarEntry>& out, std::string* error, size_t maxBytes)
{
    std::string tar;
    if (!gunzip(gz, tar, maxBytes, error))
        return false;
    size_t pos = 0;
    std::string longName;
    while (pos + 512 <= tar.size()) {
        const char* h = tar.data() + pos;
        if (h[0] == '\0')
            break; // end of archive
        const long long size = octal(h + 124, 12);
        const char type = h[156];
        const size_t dataStart = pos + 512;
        if (size < 0 || dataStart + size_t(size) > tar.size()) {
            if (error)
                *error = "truncated archive";
            return false;
        }
        std::string data = tar.substr(dataStart, size_t(size));
        // Data is padded to whole blocks: 513 bytes take up 1024.
        pos = dataStart + ((size_t(size) + 511) / 512) * 512;
        if (type == 'x') {
            longName = paxPath(data);
            continue;
        }
        if (type == 'L') {
            longName = field(data.data(), data.size());
            continue;
        }
        if (type == 'g')
            continue;
        std::string name = field(h, 100);
        const std::string prefix = field(h + 345, 155);
        if (std::memcmp(h + 257, "ustar", 5) == 0 && !prefix.empty())
            name = prefix + "/" + name;
        // The long name is used up before the type is tested, so that the name of a skipped folder
        // or link cannot pass to the next file.
        if (!longName.empty()) {
            name = longName;
            longName.clear();
        }
        // A NUL type is the older mark of a regular file.
        if (type != '0' && type != '\0')
            continue; // folders, links and the rest
        // Drop the archive's top folder ("owner-name-sha/").
        const size_t slash = name.find('/');
        if (slash == std::string::npos)
            continue;
        name = name.substr(slash + 1);
        if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
            continue;
        out.push_back({name, std::move(data)});
    }
    return true;
}

} // namespace velmo::engine
