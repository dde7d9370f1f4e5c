#define sample4_x 0
#define sample4_y 480
#define sample4_w 16
#define sample4_h 1
unsigned long sample4[]={0xa84ca61a,0x833b0efe,0x44fbfa21,0x70858d41,
	0x91180b02,0xdf52d3ff,0xb3c876de,0xb4d7774b};
	