/* The capture floor: the audio library alone, capturing at the recorder's configuration
   (16 kHz mono 16-bit, the default periods, any block size, the library's back-end order,
   built without the null back-end) into the library's WAV encoder, and nothing else. The
   bench measures the recorder's CPU side by side against it.

     orlenda-capture-floor PATH

   Writes "READY" once the device has started, records until a line or the end of standard
   input, then closes the device and the file. Exit status: 0, or 1 to 3 for the stage that
   failed (encoder, device init, device start). */
#include <stdio.h>

#include <miniaudio.h>

static void OnFrames(ma_device* device, void* output, const void* input, ma_uint32 frames) {
  (void)output;
  ma_encoder_write_pcm_frames((ma_encoder*)device->pUserData, input, frames, NULL);
}

int main(int argc, char** argv) {
  ma_encoder_config encoderConfig;
  ma_encoder encoder;
  ma_device_config deviceConfig;
  ma_device device;
  char line[64];
  if (argc != 2) {
    fprintf(stderr, "usage: orlenda-capture-floor PATH\n");
    return 2;
  }
  encoderConfig = ma_encoder_config_init(ma_encoding_format_wav, ma_format_s16, 1, 16000);
  if (ma_encoder_init_file(argv[1], &encoderConfig, &encoder) != MA_SUCCESS) {
    fprintf(stderr, "encoder init failed\n");
    return 1;
  }
  deviceConfig = ma_device_config_init(ma_device_type_capture);
  deviceConfig.capture.format = encoderConfig.format;
  deviceConfig.capture.channels = encoderConfig.channels;
  deviceConfig.sampleRate = encoderConfig.sampleRate;
  deviceConfig.noFixedSizedCallback = MA_TRUE;
  deviceConfig.dataCallback = OnFrames;
  deviceConfig.pUserData = &encoder;
  if (ma_device_init(NULL, &deviceConfig, &device) != MA_SUCCESS) {
    fprintf(stderr, "capture device init failed\n");
    ma_encoder_uninit(&encoder);
    return 2;
  }
  if (ma_device_start(&device) != MA_SUCCESS) {
    fprintf(stderr, "capture device start failed\n");
    ma_device_uninit(&device);
    ma_encoder_uninit(&encoder);
    return 3;
  }
  printf("READY\n");
  fflush(stdout);
  if (fgets(line, sizeof line, stdin) == NULL) {
    line[0] = '\0';
  }
  ma_device_uninit(&device);
  ma_encoder_uninit(&encoder);
  return 0;
}
