// Pictures of windows: each window paints its client area into one memory bitmap (through
// WM_PRINTCLIENT, children over their parents), so a picture shows what the window shows
// also where no display does; and a small PNG writer (uncompressed deflate blocks: the
// pictures are test evidence, their size does not matter).
#include <cstdio>
#include <memory>

#include "platform/win32/common.h"

namespace w32r {

// Points outside the picture give clNone. Pixels hold 0x00RRGGBB while RGB puts red in the lowest
// byte, so the channels are taken apart and put together again: 0x00FF8000 becomes RGB(255, 128,
// 0), which is 0x000080FF.
ui::TColor TPicture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return ui::clNone;
    const uint32_t p = Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
    return static_cast<ui::TColor>(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
}

namespace {

// Paints the visible children of `window` into `dc` (whose origin is the root's client
// origin), each through a bitmap of its own with the origin at its client area, as
// controls expect when they paint; `visible` (root coordinates) is what the parents leave
// uncovered.
void PaintChildren(HWND root, HWND window, HDC dc, const RECT& visible) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    // Top of the z-order first in the list: paint from the bottom up.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        HWND child = *it;
        // The child's own style bit is read, not IsWindowVisible, which would also ask its
        // ancestors: the children of a hidden window can still be pictured.
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT wr, shown;
        GetWindowRect(child, &wr);
        MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&wr), 2);
        // A child wholly outside what its parents leave is skipped together with its descendants.
        if (!IntersectRect(&shown, &wr, &visible)) continue;
        const LONG ex = GetWindowLongW(child, GWL_EXSTYLE);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        // The border lies outside the client area, so PRF_CLIENT does not bring it and it is drawn
        // here. SaveDC and RestoreDC keep the clip to this step, or it would narrow the siblings
        // painted next.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
        if (ex & WS_EX_CLIENTEDGE) {
            DrawEdge(dc, &wr, EDGE_SUNKEN, BF_RECT);
        } else if (ex & WS_EX_STATICEDGE) {
            DrawEdge(dc, &wr, BDR_SUNKENOUTER, BF_RECT);
        } else if (style & WS_BORDER) {
            FrameRect(dc, &wr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        RestoreDC(dc, saved);
        // Going through the screen gives the child's client origin in root coordinates, border
        // included: a child at 10,10 with a border 2 pixels wide has its origin at 12,12.
        POINT origin{0, 0};
        ClientToScreen(child, &origin);
        ScreenToClient(root, &origin);
        RECT client, inRoot;
        GetClientRect(child, &client);
        RECT clientInRoot{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        if (client.right <= 0 || client.bottom <= 0 || !IntersectRect(&inRoot, &clientInRoot, &shown))
            continue;
        HDC mem = CreateCompatibleDC(dc);
        // Made from dc, not from mem: a new memory DC holds a monochrome bitmap, and one
        // compatible with it would lose the colours.
        HBITMAP bmp = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(mem, bmp);
        // What the parent painted shows through where the child paints nothing.
        BitBlt(mem, 0, 0, client.right, client.bottom, dc, origin.x, origin.y, SRCCOPY);
        SendMessageW(child, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
        SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
        // The visible part alone goes back, read from the matching place in the child's bitmap:
        // with origin.x 12 and inRoot.left 20 the source starts at column 8.
        BitBlt(dc, inRoot.left, inRoot.top, inRoot.right - inRoot.left, inRoot.bottom - inRoot.top, mem,
               inRoot.left - origin.x, inRoot.top - origin.y, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        // Grandchildren go on top of what the child has just painted, limited to its visible
        // client area.
        PaintChildren(root, child, dc, inRoot);
    }
}

// CRC-32 as PNG uses it, with the table built on the first call. The value is inverted on entry
// and on exit, so passing an earlier result as `crc` continues that sum.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum need: 258 is written as 0, 0, 1, 2.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, so `start` is taken after
// the length is written. `type` must have at least four characters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

// An empty picture is the answer for a dead window, an empty client area or a bitmap that could
// not be made.
TPicture CaptureWindow(HWND window) {
    TPicture picture;
    RECT client;
    if (!IsWindow(window) || !GetClientRect(window, &client) || client.right <= 0 ||
        client.bottom <= 0)
        return picture;
    UpdateWindow(window);
    const int w = client.right, h = client.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height stores the top row first, so y * Width + x finds a pixel; at 32 bits the
    // rows need no padding.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(window);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(window, screen);
    if (bmp == nullptr || bits == nullptr) {
        DeleteDC(dc);
        return picture;
    }
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    PaintChildren(window, window, dc, all);
    // GDI may still hold drawing calls back; they must reach the bitmap before its memory is read
    // directly.
    GdiFlush();
    picture.Width = w;
    picture.Height = h;
    const auto* px = static_cast<const uint32_t*>(bits);
    // The pixels are copied while the bitmap lives: deleting it frees `bits`.
    picture.Pixels.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h));
    for (uint32_t& p : picture.Pixels) p &= 0x00FFFFFF;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return picture;
}

bool SavePng(const TPicture& picture, const std::wstring& path) {
    if (picture.Empty()) return false;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(picture.Width));
    Put32(header, static_cast<uint32_t>(picture.Height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(png, "IHDR", header);
    // Raw rows (filter byte 0, then RGB), stored in deflate blocks of up to 65535 bytes.
    std::vector<uint8_t> raw;
    // Each row takes one filter byte and three bytes a pixel: 2 by 3 pixels make 3 * (1 + 6) = 21
    // bytes.
    raw.reserve(static_cast<size_t>(picture.Height) * (1 + 3 * static_cast<size_t>(picture.Width)));
    for (int y = 0; y < picture.Height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < picture.Width; ++x) {
            const uint32_t p = picture.Pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.Width) +
                                              static_cast<size_t>(x)];
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p)});
        }
    }
    // The zlib header: deflate with a 32K window. Read as one number, 0x7801 must be a multiple of
    // 31, and it is 31 * 991.
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        // Adler-32 over the uncompressed bytes: for 1, 2 the pair (a, b) goes from (1, 0) to (2,
        // 2) to (4, 6), stored as 0x00060004.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        // 70000 raw bytes become a block of 65535 with flag 0 and one of 4465 with flag 1.
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // A stored block gives its length low byte first, then the complement of that length:
        // 65535 is FF FF 00 00.
        z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (last) break;
    }
    Put32(z, (b << 16) | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(path.c_str(), L"wb"), fclose);
    if (!f) return false;
    return fwrite(png.data(), 1, png.size(), f.get()) == png.size();
}

bool SaveWindowPicture(HWND window, const std::wstring& path) {
    return SavePng(CaptureWindow(window), path);
}

}  // namespace w32r
