/*
 * Names GBK for iconv, once per process: CP936 where iconv can open a UTF-8 converter to it, else
 * GBK.
 */
#include "platform/GbkCodec.h"

#include <iconv.h>

namespace platform {

const char *GbkCodecName()
{
    static const char *name = [] {
        iconv_t cd = ::iconv_open("CP936", "UTF-8");
        if (cd == iconv_t(-1))
            return "GBK";
        ::iconv_close(cd);
        return "CP936";
    }();
    return name;
}

}
