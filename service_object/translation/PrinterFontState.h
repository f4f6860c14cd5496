// The text attributes that a piece of print data changed (or the attributes in force at a station).
#pragma once

namespace svc {

/// Twelve text attributes; a field holding kUnchanged (-1) was not touched by the data it describes.
/// A plain value type: copy it freely; not shared between threads without the owner's lock.
class CPrinterFontState {
public:
    static constexpr int kUnchanged = -1;

    /// The fields in their fixed order.
    enum Field : int {
        kBold = 0,         // 0/1
        kItalic,           // 0/1
        kTypeface,         // 1 or 2
        kUnderline,        // 0/1
        kDoubleHigh,       // 0/1
        kDoubleWide,       // 0/1
        kScript,           // sub- or superscript on, 0/1
        kFurtherFlag,      // read by IsSmallFont, cleared by SetNormal; no sequence sets it
        kAlignment,        // 0 left, 1 centre, 2 right
        kSmallFont,        // 0/1
        kHorizontalScale,  // 1..8
        kVerticalScale,    // 1..8
        kFieldCount
    };

    CPrinterFontState();

    /// The attributes after ESC|N: everything off, typeface 1, left aligned, scales 1, small font unchanged.
    void SetNormal();
    void CopyFrom(const CPrinterFontState& other);
    /// Takes every field of other that is not kUnchanged.
    void Merge(const CPrinterFontState& other);

    /// Raw field value (kUnchanged when not set); a field outside the table reads kUnchanged.
    int Get(Field field) const;
    /// Stores a raw value; a field outside the table is ignored.
    void Set(Field field, int value);

    int GetBold() const { return Get(kBold); }
    int GetItalic() const { return Get(kItalic); }
    int GetTypeface() const { return Get(kTypeface); }
    int GetUnderline() const { return Get(kUnderline); }
    int GetDoubleHigh() const { return Get(kDoubleHigh); }
    int GetDoubleWide() const { return Get(kDoubleWide); }
    int GetScript() const { return Get(kScript); }
    int GetFurtherFlag() const { return Get(kFurtherFlag); }
    int GetAlignment() const { return Get(kAlignment); }
    int GetSmallFont() const { return Get(kSmallFont); }
    /// Horizontal and vertical scale read back as at least 1.
    int GetHorizontalScale() const;
    int GetVerticalScale() const;

    void SetBold(int value) { Set(kBold, value); }
    void SetItalic(int value) { Set(kItalic, value); }
    void SetTypeface(int value) { Set(kTypeface, value); }
    void SetUnderline(int value) { Set(kUnderline, value); }
    void SetDoubleHigh(int value) { Set(kDoubleHigh, value); }
    void SetDoubleWide(int value) { Set(kDoubleWide, value); }
    void SetScript(int value) { Set(kScript, value); }
    void SetAlignment(int value) { Set(kAlignment, value); }
    void SetSmallFont(int value) { Set(kSmallFont, value); }
    void SetHorizontalScale(int value) { Set(kHorizontalScale, value); }
    void SetVerticalScale(int value) { Set(kVerticalScale, value); }
    /// Small font, double high and double wide to 0 together.
    void ClearSize();

    /// True only when the field is exactly 1.
    bool IsDoubleHigh() const { return Get(kDoubleHigh) == 1; }
    bool IsDoubleWide() const { return Get(kDoubleWide) == 1; }
    /// True when the small-font field, the script field or the further flag is 1.
    bool IsSmallFont() const;

    bool operator==(const CPrinterFontState& other) const = default;

private:
    int m_fields[kFieldCount];
};

}  // namespace svc
