// The grid window's page scroll and paint on a rule list of 100 rows and of 100,000 rows:
// the window reads and paints only the rows in view, so both take about the same time.
//
// A plain program (Google Benchmark is not built for the Windows target), run under Wine:
//
//   bash scripts/wine-ui build-windows/bench/win32/grid_paint_bench.exe [repetitions]
//
// Each repetition times a batch of page scrolls, each followed by a paint of the whole
// window into memory, for both sizes in turn (the order alternates, so that both see the
// same machine load); the program prints the median time per scroll and paint of each size
// and the ratio 100,000 rows / 100 rows of the medians, and of the minimums.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/forms.h"
#include "platform/win32/grid_window.h"
#include "win32/grid_peer.h"

namespace {

using V = sys::Variant;

// Rule rows in memory: company, name, date, user, state (a changed one every seventh).
class TRuleRows : public db::TDataSet {
  public:
    explicit TRuleRows(int count) : count_(count) {}
    ~TRuleRows() override { CloseSilently(); }

  protected:
    void InternalOpen() override {
        std::vector<db::TFieldDef> defs;
        for (const char* name : {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "DATA", "USUARIO", "SITUACAO"}) {
            db::TFieldDef d;
            d.Name = name;
            d.DataType = std::string(name) == "CODIGO_EMPRESA" ? db::ftFloat : db::ftString;
            defs.push_back(d);
        }
        DefineFields(defs);
        for (int i = 0; i < count_; ++i) {
            sys::Variant* row = AddRow();
            row[0] = V(static_cast<double>(i + 1));
            row[1] = V("Empresa de compras número " + std::to_string(i + 1));
            row[2] = V("18/12/2026 08:" + std::to_string(10 + i % 50));
            row[3] = V("ADM_COMPRAS");
            row[4] = V(i % 7 == 0 ? "Regras aplicadas" : "Possui alterações pendentes");
        }
    }

  private:
    int count_;
};

// A list window's grid: even and odd row styles, automatic column widths, a red state.
class TListForm : public ui::TForm {
  public:
    explicit TListForm(ui::TComponent* owner) : ui::TForm(owner) {
        SetClientSize(760, 480);
        auto* styles = new ui::TcxStyleRepository(this);
        auto* odd =
            styles->CreateStyle(this, "cxStyle4", static_cast<ui::TColor>(RGB(215, 215, 215)));
        grd = new ui::TcxGrid(this);
        grd->SetParent(this);
        grd->SetBounds(0, 0, 760, 480);
        view = new ui::TcxGridDBBandedTableView(this);
        auto* level = new ui::TcxGridLevel(this);
        level->SetGridView(view);
        grd->AddLevel(level);
        view->OptionsView.ColumnAutoWidth = true;
        view->Styles.ContentOdd = odd;
        const struct {
            const char* field;
            const char* caption;
            int width;
        } columns[] = {{"CODIGO_EMPRESA", "Empresa", 72},
                       {"RAZAO_SOCIAL", "Razão Social", 335},
                       {"DATA", "Última Atualização", 115},
                       {"USUARIO", "Usuário", 100},
                       {"SITUACAO", "Situação", 150}};
        for (const auto& c : columns) {
            auto* col =
                view->CreateColumn<ui::TcxGridDBBandedColumn>(this, std::string("col") + c.field);
            col->DataBinding.FieldName = c.field;
            col->SetCaption(c.caption);
            col->SetWidth(c.width);
            col->HeaderAlignmentHorz = ui::TAlignment::taCenter;
            col->Options.Editing = false;
            if (std::string(c.field) == "SITUACAO") situacao = col;
        }
        view->OnCustomDrawCell = [this](ui::TcxCustomGridTableView*, ui::TcxCanvas* canvas,
                                        ui::TcxGridTableDataCellViewInfo* info, bool&) {
            if (info->Item == situacao && info->Text == "Regras aplicadas")
                canvas->Font.Color = ui::clRed;
        };
    }
    ui::TcxGrid* grd;
    ui::TcxGridDBBandedTableView* view;
    ui::TcxGridColumn* situacao = nullptr;
};

// One grid of `rows` rows in a window of its own, its focused row in the middle.
class TSubject {
  public:
    explicit TSubject(int rows) : data_(rows), source_(&data_) {
        form_.view->SetDataSource(&source_);
        data_.Open();
        form_.Show();
        const int dpi = w32r::DpiOf(nullptr);
        top_ = CreateWindowExW(0, L"GridBenchTop", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                               w32r::Scale(760, dpi), w32r::Scale(480, dpi), nullptr, nullptr,
                               nullptr, nullptr);
        grid_ =
            w32r::CreateGridWindow(*form_.grd, top_, [](const std::function<void()>& fn) { fn(); });
        form_.grd->SetPeer(std::make_unique<w32test::TGridPeer>(grid_));
        form_.grd->SetFocus();
        form_.view->SetFocusedRowIndex(rows / 2);
        RECT r;
        GetClientRect(grid_, &r);
        width_ = std::max(1L, r.right);
        height_ = std::max(1L, r.bottom);
        HDC screen = GetDC(grid_);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
        ReleaseDC(grid_, screen);
        SelectObject(dc_, bitmap_);
    }
    ~TSubject() {
        DeleteDC(dc_);
        DeleteObject(bitmap_);
        DestroyWindow(top_);
        form_.grd->SetPeer(nullptr);
    }
    // A page further down (back to the top after the last page), then the whole window
    // painted. Returns the first row in view, so that the work cannot be left out.
    int ScrollAndPaint() {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_POS | SIF_RANGE | SIF_PAGE;
        GetScrollInfo(grid_, SB_VERT, &si);
        const bool atEnd = si.nPos + static_cast<int>(si.nPage) > si.nMax;
        SendMessageW(grid_, WM_VSCROLL, atEnd ? SB_TOP : SB_PAGEDOWN, 0);
        SendMessageW(grid_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
        return GetScrollPos(grid_, SB_VERT);
    }

  private:
    TRuleRows data_;
    db::TDataSource source_;
    TListForm form_{nullptr};
    HWND top_ = nullptr, grid_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    LONG width_ = 1, height_ = 1;
};

// Microseconds per scroll and paint over one batch.
double TimeBatch(TSubject& s, int batch, long long& sink) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i) sink += s.ScrollAndPaint();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / batch;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int batch = 200;
    using SetContextFn = void*(WINAPI*)(void*);
    if (auto set = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext"))))
        set(reinterpret_cast<void*>(-4));  // per monitor v2, as the renderer's windows
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"GridBenchTop";
    RegisterClassW(&wc);

    TSubject small(100), large(100000);
    long long sink = 0;
    TimeBatch(small, batch / 4, sink);  // warm-up: fonts, caches
    TimeBatch(large, batch / 4, sink);
    std::vector<double> smallTimes, largeTimes;
    for (int r = 0; r < repetitions; ++r) {
        if (r % 2 == 0) {
            smallTimes.push_back(TimeBatch(small, batch, sink));
            largeTimes.push_back(TimeBatch(large, batch, sink));
        } else {
            largeTimes.push_back(TimeBatch(large, batch, sink));
            smallTimes.push_back(TimeBatch(small, batch, sink));
        }
    }
    const double ms = Median(smallTimes), ml = Median(largeTimes);
    const double mins = *std::min_element(smallTimes.begin(), smallTimes.end());
    const double minl = *std::min_element(largeTimes.begin(), largeTimes.end());
    std::printf("page scroll + paint, %d repetitions of %d, DPI %d (checksum %lld)\n", repetitions,
                batch, w32r::DpiOf(nullptr), sink);
    std::printf("  100 rows:     median %8.1f us, min %8.1f us\n", ms, mins);
    std::printf("  100000 rows:  median %8.1f us, min %8.1f us\n", ml, minl);
    std::printf("ratio 100000 rows / 100 rows: median %.2f, min %.2f\n", ml / ms, minl / mins);
    return 0;
}
