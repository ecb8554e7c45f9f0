/* The SPU's registers as the guest programs use them: the voices' blocks at 0x1F801C00 and
   the control registers above them, the bits of SPUCNT, and DMA channel 4 that moves
   samples into sound RAM. */
#ifndef QUILLON_SPU_H
#define QUILLON_SPU_H

#define SPU_VOICE(n, reg) (0x1F801C00u + 16u * (n) + (reg))
#define VOICE_VOLUME_LEFT 0x0u
#define VOICE_VOLUME_RIGHT 0x2u
#define VOICE_PITCH 0x4u
#define VOICE_START 0x6u
#define VOICE_ADSR1 0x8u
#define VOICE_ADSR2 0xAu
#define VOICE_LEVEL 0xCu
#define VOICE_REPEAT 0xEu

#define SPU_MAIN_LEFT 0x1F801D80u
#define SPU_MAIN_RIGHT 0x1F801D82u
#define SPU_KEY_ON_LOW 0x1F801D88u
#define SPU_KEY_ON_HIGH 0x1F801D8Au
#define SPU_KEY_OFF_LOW 0x1F801D8Cu
#define SPU_KEY_OFF_HIGH 0x1F801D8Eu
#define SPU_ENDX_LOW 0x1F801D9Cu
#define SPU_ENDX_HIGH 0x1F801D9Eu
#define SPU_TRANSFER_ADDRESS 0x1F801DA6u
#define SPUCNT 0x1F801DAAu
#define SPU_TRANSFER_CONTROL 0x1F801DACu
#define SPUSTAT 0x1F801DAEu
#define SPU_CD_VOLUME_LEFT 0x1F801DB0u
#define SPU_CD_VOLUME_RIGHT 0x1F801DB2u

#define SPUCNT_ENABLE 0x8000u
#define SPUCNT_UNMUTE 0x4000u
#define SPUCNT_MODE_MASK 0x0030u
#define SPUCNT_MODE_STOP 0x0000u
#define SPUCNT_MODE_DMA_WRITE 0x0020u
#define SPUCNT_MODE_DMA_READ 0x0030u
#define SPUCNT_CD_AUDIO 0x0001u
#define TRANSFER_CONTROL_NORMAL 0x0004u

#define DMA_SPU 4u
#define DMA_ENABLE_SPU 0x00080000u /* DPCR bit 19 */

#endif
