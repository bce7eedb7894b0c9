#pragma once

#include "RESOURCE/Serializer.h"
#include "TEXT/TextProperty.h"

#include <string>

namespace vordane {

class CParameters;

// A text property that can be set from tag parameters, written as the "font" text form that scripts
// read back through the tag tag, and saved with the keyed serialiser.
class CFontProperty : public ISerializable, public CTextProperty {
public:
    CFontProperty() = default;
    CFontProperty(const CTextProperty& property) : CTextProperty(property) {}

    // Sets each field whose key is present: integers in decimal, the four scales in percent, colours in
    // hexadecimal, the flags as numbers (non-zero is true), layermode and align as words (an unknown word
    // changes nothing), style as comma-separated words OR-ed into the current bits.
    void ReadParameters(const CParameters& parameters);
    // "font,left,0,top,0,..." with every field, the scales in percent and the style words last.
    std::string ToText() const;

    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;
};

// The style bits a comma-separated list of style words sets ("outline_shadow" sets shadow and outline);
// unknown words set nothing.
int32_t ParseTextStyleWords(const std::string& words);

} // namespace vordane
