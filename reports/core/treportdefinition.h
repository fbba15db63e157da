#pragma once
#include <QString>

class TReportSurface;

// What the report engine asks of the report definition window. The window
// lives in the widget layer; the engine sees only this.
class TReportDefinition
{
public:
    virtual ~TReportDefinition() = default;
    // Restores the settings of the profile currently held.
    virtual void LoadProfile() = 0;
    // Stores the current settings under the profile held, then takes and loads name.
    virtual void SwitchProfile(const QString &name) = 0;
    // Heading shade 0..255; throws when the stored text is not such a number.
    virtual int TitleShade() = 0;
    // Left, right, top and bottom margins in this order, then the title font.
    // Throws when a margin text is not a number.
    virtual void ApplyMargins(TReportSurface &surface) = 0;
    virtual void ApplyTitleFont(TReportSurface &surface) = 0;
    virtual void ApplyBodyFont(TReportSurface &surface) = 0;
};
