/*
 * Feeds Annex B data or ready access units to an open FFmpeg decoder and hands each decoded
 * picture to a sink. sendUnit and receivePictures are shared by every entry point: a unit is sent,
 * then every picture the decoder has is taken out, so the next send finds room.
 */
#include "media/annexb_decode.h"

#include "media/ffmpeg_handles.h"

namespace {

bool sendUnit(AVCodecContext* context, AVPacket* unit) {
    int sent = avcodec_send_packet(context, unit);
    // Only one retry: a second refusal returns false.
    if (sent == AVERROR(EAGAIN)) {
        // Pictures left from an earlier decode block the input; drop them and send again.
        FramePtr stale(av_frame_alloc());
        while (stale && avcodec_receive_frame(context, stale.get()) == 0) av_frame_unref(stale.get());
        sent = avcodec_send_packet(context, unit);
    }
    return sent >= 0;
}

// Once the sink returns false, `looking` stays false for the rest of the call, and later pictures
// are only released.
void receivePictures(AVCodecContext* context, const PictureSink& sink, bool& looking) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return;
    while (avcodec_receive_frame(context, frame.get()) == 0) {
        if (looking) looking = sink(frame.get());
        av_frame_unref(frame.get());
    }
}

}  // namespace

void decodeAnnexB(AVCodecContext* context, const std::uint8_t* data, int size, const PictureSink& sink) {
    if (!context || !data || size <= 0) return;
    // The parser is made per call, so no partial access unit carries over between calls.
    ParserPtr parser(av_parser_init(context->codec_id));
    PacketPtr unit(av_packet_alloc());
    if (!parser || !unit) return;
    bool looking = true;
    for (;;) {
        // The final call with no input hands over the last access unit.
        const bool flushing = size == 0;
        std::uint8_t* piece = nullptr;
        int pieceSize = 0;
        const int used =
            av_parser_parse2(parser.get(), context, &piece, &pieceSize, data, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        // The parser reports how many input bytes it used; a negative or too large count stops the
        // batch.
        if (used < 0 || used > size) return;
        data += used;
        size -= used;
        if (pieceSize > 0) {
            unit->data = piece;
            unit->size = pieceSize;
            // A refused unit ends the batch: the pictures behind it would lack their reference.
            if (!sendUnit(context, unit.get())) return;
            receivePictures(context, sink, looking);
        } else if (used == 0 && !flushing) {
            return;  // a parser that neither consumes nor yields would loop forever
        }
        if (flushing) return;
    }
}

static_assert(kNoTimestamp == AV_NOPTS_VALUE, "an untimed unit carries FFmpeg's own missing timestamp");

bool decodeAccessUnit(AVCodecContext* context, const std::uint8_t* data, int size, const PictureSink& sink,
                      std::int64_t timestamp) {
    if (!context || !data || size <= 0) return false;
    PacketPtr unit(av_packet_alloc());
    if (!unit) return false;
    unit->data = const_cast<std::uint8_t*>(data);
    unit->size = size;
    unit->pts = timestamp;
    if (!sendUnit(context, unit.get())) return false;
    bool looking = true;
    receivePictures(context, sink, looking);
    return true;
}

void drainDecoder(AVCodecContext* context, const PictureSink& sink) {
    if (!context) return;
    bool looking = true;
    // A null packet starts draining; the flush afterwards lets the decoder take new packets, which
    // it refuses while draining.
    if (avcodec_send_packet(context, nullptr) >= 0) receivePictures(context, sink, looking);
    avcodec_flush_buffers(context);
}
