#pragma once
// Default measure codes, and for some channels short names, that a few logger models give their
// channels by name. CParser::ApplyDeviceChannelDefaults (Parser.h) picks the family by the model
// code of the session's first logger identity record and applies it to every channel.
class CParser;
class ILmChannel;

// One family's table applied to one channel: on the first name that matches (whole text, with
// case) the measure code is set and, where the table says so, the channel is renamed through the
// parser's duplicate rule. A null channel is ignored.
void ApplyChannelDefaults48(CParser* parser, ILmChannel* channel);  // models 48, 59, 60, 20001
void ApplyChannelDefaults431(CParser* parser, ILmChannel* channel); // model 431
void ApplyChannelDefaults433(CParser* parser, ILmChannel* channel); // models 433, 436
