#pragma once
// The name iconv knows GBK by here: code page 936 where the system has it (a superset), else GBK.
namespace platform {

const char *GbkCodecName();

}
